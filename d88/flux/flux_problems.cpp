// SPDX-License-Identifier: MIT
#include "d88/flux/flux_problems.h"

#include <cstdio>

namespace d88::flux {

// Collects what goes wrong while a capture is read and turns each entry into one printable line.
// Entries go into a fixed array in the order they are said; once kMaxProblems (64) are held, a
// further one only raises the dropped count, so the earliest are the ones kept. Rendering has two
// steps: kindText picks the words for the kind and fills in its numbers, then problemText puts the
// track in front.
void Problems::add(ProblemKind kind, std::int32_t track, std::int64_t value, std::int64_t value2) {
    if (count == kMaxProblems) {
        ++dropped;
        return;
    }
    list[count++] = Problem{kind, track, value, value2};
}

// Looks at the kept entries only: a kind first said after the list filled up is counted in dropped
// but not found here.
bool Problems::has(ProblemKind kind) const {
    for (std::int32_t i = 0; i < count; ++i) {
        if (list[i].kind == kind) {
            return true;
        }
    }
    return false;
}

namespace {

// Returns either a string literal or `detail`, which is written only for kinds that print a
// number, so the caller must keep `detail` alive while it uses the result.
const char* kindText(const Problem& p, char* detail, std::int32_t size) {
    switch (p.kind) {
        case ProblemKind::NotCapture:
            return "not a flux capture this reader knows";
        case ProblemKind::CutShort:
            return "cut short: the file ends inside its data";
        case ProblemKind::ChecksumMismatch:
            std::snprintf(detail, static_cast<std::size_t>(size),
                          "checksum does not match (stored 0x%08llX, computed 0x%08llX); read on",
                          static_cast<unsigned long long>(p.value), static_cast<unsigned long long>(p.value2));
            return detail;
        case ProblemKind::NoFlux:
            return "no flux";
        case ProblemKind::NoSector:
            return "no sector ID read cleanly";
        case ProblemKind::ImpossibleIntervals:
            std::snprintf(detail, static_cast<std::size_t>(size),
                          "flux intervals no disk can hold (typical short one %lld ns)",
                          static_cast<long long>(p.value));
            return detail;
        case ProblemKind::TooLarge:
            return "more flux than the reader holds; the rest is not read";
        case ProblemKind::StreamError:
            std::snprintf(detail, static_cast<std::size_t>(size), "the stream ended with error %lld",
                          static_cast<long long>(p.value));
            return detail;
        case ProblemKind::UnsupportedCells:
            std::snprintf(detail, static_cast<std::size_t>(size), "flux words of %lld bits are not read",
                          static_cast<long long>(p.value));
            return detail;
    }
    return "unknown problem";
}

}  // namespace

const char* problemText(const Problem& problem, char* out, std::int32_t size) {
    char detail[128];
    const char* text = kindText(problem, detail, static_cast<std::int32_t>(sizeof detail));
    if (problem.track == kNoTrack) {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
    } else {
        // Undoes cylinder x 2 + head: track 13 prints as cylinder 6, head 1.
        std::snprintf(out, static_cast<std::size_t>(size), "track %d (cylinder %d, head %d): %s",
                      static_cast<int>(problem.track), static_cast<int>(problem.track / 2),
                      static_cast<int>(problem.track % 2), text);
    }
    return out;
}

}  // namespace d88::flux
