/*
 * Turns the read state of a run's sectors into one line of text for the holes and one for the
 * doubtful bytes. Both lists walk the run in order, cut each sector's part down to the bytes the
 * file owns, word its cause and append one item per sector. A short sector can appear in both: its
 * unread tail as a hole, its read head as unsure if it was recorded with an error. Nothing is kept
 * between calls; the text goes into the caller's buffer.
 */
#include "engine/run_notes.h"

#include <cstdio>

#include "engine/text_buffer.h"

namespace pralk {

namespace {

// The bytes of the file that sector i of the run covers: first..last, or none.
bool fileRange(const PlanFile& f, std::int32_t i, std::int32_t from, std::int32_t to, std::int32_t& first,
               std::int32_t& last) {
    // Offsets are first counted from the start of the run, then clipped to the file, which begins
    // f.skip bytes in and is f.length long. With 256-byte sectors, skip 4 and length 300, sector 0
    // gives bytes 0-251 and sector 1 gives 252-299.
    const std::int32_t start = i * kSectorSize + from;
    const std::int32_t end = i * kSectorSize + to;  // past the last
    const std::int32_t lo = start > f.skip ? start : f.skip;
    const std::int32_t hi = end < f.skip + f.length ? end : f.skip + f.length;
    // Nothing of the part lies in the file, or the part itself is empty; first and last are left
    // as they were.
    if (hi <= lo) {
        return false;
    }
    first = lo - f.skip;
    // hi is one past the end, while the range is reported with its last byte included.
    last = hi - 1 - f.skip;
    return true;
}

void addItem(TextBuffer& line, std::int32_t first, std::int32_t last, const SectorAddress& a, const char* what) {
    // The separator depends on what the line already holds, so callers need not track which item
    // is first.
    line.add("%sbytes %d-%d (track %d sector %d: %s)", line.empty() ? "" : ", ", static_cast<int>(first),
             static_cast<int>(last), static_cast<int>(a.track), static_cast<int>(a.r), what);
}

}  // namespace

void describeSector(const SectorRead& s, bool merged, char (&out)[96]) {
    char other[12];
    const char* status = d88::statusText(s.status, other);
    // A negative index, no dump recorded, is marked as the first dump.
    const char dump = dumpMark(s.dump < 0 ? 0 : s.dump);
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
                std::snprintf(out, sizeof out, "%s in dump %c, no other copy", status, dump);
            } else {
                std::snprintf(out, sizeof out, "%s", status);
            }
            break;
        case SectorState::Repeated:
            if (merged) {
                std::snprintf(out, sizeof out, "repeated ID in dump %c, no other copy", dump);
            } else {
                std::snprintf(out, sizeof out, "repeated ID, the first copy taken");
            }
            break;
        case SectorState::Voted:
            std::snprintf(out, sizeof out, "voted from %d damaged copies", static_cast<int>(s.copies));
            break;
        case SectorState::Contested:
            std::snprintf(out, sizeof out, "clean copies differ in dumps %c and %c, dump %c taken", dump,
                          dumpMark(s.otherDump), dump);
            break;
        case SectorState::Unsure:
            // Two copies that differ cannot outvote each other, so a majority is mentioned only
            // from three on.
            if (s.copies >= 3) {
                std::snprintf(out, sizeof out, "no clean copy, no majority of %d copies in places, dump %c taken there",
                              static_cast<int>(s.copies), dump);
            } else {
                std::snprintf(out, sizeof out, "no clean copy, dump %c taken", dump);
            }
            break;
    }
}

void describeHoles(const PlanFile& f, const RunRead& run, char (&out)[kRunNoteSize]) {
    TextBuffer line(out, sizeof out);
    char what[96];
    for (std::int32_t i = 0; i < run.units; ++i) {
        const SectorRead& s = run.sectors[i];
        std::int32_t first = 0;
        std::int32_t last = 0;
        // The hole runs from s.bytes to the end of the sector, so a sector with 100 of 256 bytes
        // lacks its offsets 100-255.
        if (isWhole(s.state) || !fileRange(f, i, s.bytes, kSectorSize, first, last)) {
            continue;
        }
        // Passing false for merged is enough, as the words for Missing and Short do not depend on
        // it.
        describeSector(s, false, what);
        addItem(line, first, last, run.at[i], what);
    }
}

void describeUnsure(const PlanFile& f, const RunRead& run, bool merged, char (&out)[kRunNoteSize]) {
    TextBuffer line(out, sizeof out);
    char what[96];
    char other[12];
    for (std::int32_t i = 0; i < run.units; ++i) {
        const SectorRead& s = run.sectors[i];
        std::int32_t first = 0;
        std::int32_t last = 0;
        // Only bytes that were read can be unsure, hence the range 0 to s.bytes; a sector with
        // none is left to describeHoles.
        if (isClean(s.state) || s.bytes == 0 || !fileRange(f, i, 0, s.bytes, first, last)) {
            continue;
        }
        if (s.state == SectorState::Short) {
            // Its bytes are in the file; they are unsure only when recorded so.
            const d88::RecordFlags flags{0, 0, s.status, 0};
            if (!flags.readWithError()) {
                continue;
            }
            addItem(line, first, last, run.at[i], d88::statusText(s.status, other));
            continue;
        }
        describeSector(s, merged, what);
        addItem(line, first, last, run.at[i], what);
    }
}

}  // namespace pralk
