// SPDX-License-Identifier: MIT
#include "engine/render/run_notes.h"

#include <cstdio>
#include <cstring>

#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// A range of consecutive sectors of the run with one cause, gathered until a
// sector breaks it, then said; past kNamedRuns ranges only counted.
class RangeList {
public:
    explicit RangeList(char (&out)[kRunNoteSize]) : line_(out, sizeof out) {}

    // Takes sectors in run order, with first..last as byte offsets in the file. With equal causes,
    // unit 3 at bytes 768-1023 and unit 4 at 1024-1279 become one range, 768-1279.
    void add(std::int32_t unit, std::int32_t first, std::int32_t last, const SectorAddress& a, const char* what) {
        // Neighbouring units are not enough: the bytes must touch too. Two short sectors in a row
        // that each hold 100 of 256 bytes leave holes at 100-255 and 356-511, which stay two
        // ranges.
        if (open_ && unit == lastUnit_ + 1 && first == last_ + 1 && std::strcmp(what, what_) == 0) {
            lastUnit_ = unit;
            last_ = last;
            to_ = a;
            return;
        }
        close();
        open_ = true;
        lastUnit_ = unit;
        first_ = first;
        last_ = last;
        from_ = a;
        to_ = a;
        // The text is copied because the callers reuse one buffer for the next sector. what_ is as
        // large as that buffer, so the copy is not cut and the strcmp above compares whole causes.
        std::snprintf(what_, sizeof what_, "%s", what);
    }

    // Says the last range and how many were left unsaid.
    void finish() {
        // The last range is still open when the sectors run out; it has to be closed before
        // ranges_ is read, or it would be neither said nor counted.
        close();
        if (ranges_ > kNamedRuns) {
            // With 7 ranges and kNamedRuns at 5, five are named and this says "2 more ranges".
            const std::int32_t more = ranges_ - kNamedRuns;
            line_.add(", and %d more range%s (--check maps every sector)", static_cast<int>(more),
                      more == 1 ? "" : "s");
        }
    }

private:
    // Ends the open range and says it if it is among the first kNamedRuns. Without an open range
    // it does nothing, so add can call it before the first range and finish can call it on an
    // empty list.
    void close() {
        if (!open_) {
            return;
        }
        open_ = false;
        if (++ranges_ > kNamedRuns) {
            return;
        }
        line_.add("%sbytes %d-%d (track %d ", ranges_ == 1 ? "" : ", ", static_cast<int>(first_),
                  static_cast<int>(last_), static_cast<int>(from_.track));
        // One sector, several on one track, or a span over tracks: only the last form has to
        // repeat the track, as in "track 3 sector 15 to track 4 sector 2".
        if (from_.track == to_.track && from_.r == to_.r) {
            line_.add("sector %d", static_cast<int>(from_.r));
        } else if (from_.track == to_.track) {
            line_.add("sectors %d-%d", static_cast<int>(from_.r), static_cast<int>(to_.r));
        } else {
            line_.add("sector %d to track %d sector %d", static_cast<int>(from_.r), static_cast<int>(to_.track),
                      static_cast<int>(to_.r));
        }
        line_.add(": %s)", what_);
    }

    TextBuffer line_;
    bool open_ = false;
    // Counts closed ranges, the unsaid ones included; the open range is not in it yet.
    std::int32_t ranges_ = 0;
    std::int32_t lastUnit_ = 0;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    SectorAddress from_{};
    SectorAddress to_{};
    char what_[kSectorNoteSize] = {};
};

}  // namespace

// The dump is named only where the state depends on which copy was taken, and for RecordedError
// and Repeated only when there are several dumps.
void describeSector(const SectorRead& s, const DumpSet& dumps, char (&out)[kSectorNoteSize]) {
    char other[12];
    const char* status = d88::statusText(s.flags.status, other);
    const bool merged = dumps.count() > 1;
    // An index outside the set gives "?" instead of reaching dumps.path.
    const auto name = [&dumps](std::int32_t k) { return k >= 0 && k < dumps.count() ? dumps.path(k) : "?"; };
    const char* dump = name(s.dump < 0 ? 0 : s.dump);
    switch (s.state) {
        case SectorState::Present:
        case SectorState::Deleted:
            std::snprintf(out, sizeof out, "read cleanly");
            break;
        case SectorState::Missing:
            // Only a sector that no dump holds is missing; a merge's hole needs no more words.
            std::snprintf(out, sizeof out, "missing");
            break;
        case SectorState::Short:
            std::snprintf(out, sizeof out, "only %d of its %d bytes", static_cast<int>(s.bytes),
                          static_cast<int>(kSectorSize));
            break;
        case SectorState::RecordedError:
            if (merged) {
                std::snprintf(out, sizeof out, "%s in %s, no other copy", status, dump);
            } else {
                std::snprintf(out, sizeof out, "%s", status);
            }
            break;
        case SectorState::Repeated:
            if (merged) {
                std::snprintf(out, sizeof out, "repeated ID in %s, no other copy", dump);
            } else {
                std::snprintf(out, sizeof out, "repeated ID, the first copy taken");
            }
            break;
        case SectorState::Voted:
            std::snprintf(out, sizeof out, "voted from %d damaged copies", static_cast<int>(s.copies));
            break;
        case SectorState::Contested:
            std::snprintf(out, sizeof out, "clean copies differ in %s and %s, %s taken", dump, name(s.otherDump), dump);
            break;
        case SectorState::Unsure:
            // A majority takes at least three copies, so with fewer the text does not speak of
            // one.
            if (s.copies >= 3) {
                std::snprintf(out, sizeof out, "no clean copy, no majority of %d copies in places, %s taken there",
                              static_cast<int>(s.copies), dump);
            } else {
                std::snprintf(out, sizeof out, "no clean copy, %s taken", dump);
            }
            break;
    }
}

void describeHoles(const PlanFile& f, const RunRead& run, char (&out)[kRunNoteSize]) {
    RangeList list(out);
    // Missing and Short are worded without a dump's name, so holes need no real set here.
    DumpSet none;
    char what[kSectorNoteSize];
    for (std::int32_t i = 0; i < run.units; ++i) {
        const SectorRead& s = run.sectors[i];
        std::int32_t first = 0;
        std::int32_t last = 0;
        // A hole is the tail of the sector that was not read, from s.bytes to its end: with 100 of
        // 256 bytes held, offsets 100-255 of the sector. A tail outside the file's own bytes is
        // left out.
        if (isWhole(s.state) || !fileRange(f, i, s.bytes, kSectorSize, first, last)) {
            continue;
        }
        describeSector(s, none, what);
        list.add(i, first, last, run.at[i], what);
    }
    list.finish();
}

void describeUnsure(const PlanFile& f, const RunRead& run, const DumpSet& dumps, char (&out)[kRunNoteSize]) {
    RangeList list(out);
    char what[kSectorNoteSize];
    char other[12];
    for (std::int32_t i = 0; i < run.units; ++i) {
        const SectorRead& s = run.sectors[i];
        std::int32_t first = 0;
        std::int32_t last = 0;
        // Looks at the bytes that were read, 0 up to s.bytes, the opposite part to the one
        // describeHoles takes. A sector without any has nothing in the file to doubt.
        if (isClean(s.state) || s.bytes == 0 || !fileRange(f, i, 0, s.bytes, first, last)) {
            continue;
        }
        if (s.state == SectorState::Short) {
            // Its bytes are in the file; they are unsure only when recorded so.
            if (!s.flags.readWithError()) {
                continue;
            }
            // The recorded status is given as the cause here, since describeSector would word a
            // Short sector by its byte count, which concerns the hole and not these bytes.
            list.add(i, first, last, run.at[i], d88::statusText(s.flags.status, other));
            continue;
        }
        describeSector(s, dumps, what);
        list.add(i, first, last, run.at[i], what);
    }
    list.finish();
}

}  // namespace pralk
