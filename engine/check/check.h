// SPDX-License-Identifier: MIT
// What a cut of the selected disk would give, found without writing anything: the
// outcome of each file of the plan and the state of every sector on the tracks the
// plan touches. Plain data, for the report and map renderers and any other front
// end.
#ifndef ENGINE_CHECK_CHECK_H
#define ENGINE_CHECK_CHECK_H

#include <cstdint>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "engine/plan/layout.h"
#include "engine/plan/plan.h"
#include "engine/plan/sector_read.h"

namespace pralk {

enum class FileState : std::uint8_t {
    Complete,   // the whole run was read cleanly
    Short,      // the run broke off: the cut warns and pads the file with zeros
    Absent,     // the run delivered nothing: the cut skips the file
    Unsure,     // whole, but some sectors were recorded with errors or have no clean copy
    Holes,      // with --salvage: some sectors are missing or short and become zeros
    Voted,      // whole, some sectors settled by a vote of damaged copies
    Contested,  // whole, but two clean copies of some sector differ
    Several,    // whole and clean, taken from more than one dump
    // The whole run was read, but it crosses a track laid out otherwise than the
    // plan expects: the file may hold the wrong sectors.
    OtherLayout,
    // The whole run was read, but the disk looks blank (every byte of the plan's
    // sectors the same, as a format leaves it): the file holds only that byte.
    Blank,
};

// A state that counts as complete: every byte from a clean copy.
constexpr bool isComplete(FileState s) { return s == FileState::Complete || s == FileState::Several; }

struct FileCheck {
    FileState state;
    std::int32_t bytesRead;  // K of the cut's "only K of its L bytes"; L when complete; with salvage the bytes held
    std::int32_t length;     // L
    SectorAddress stop;      // short or absent: the first sector that is missing or short
    SectorState stopState;   // Missing or Short
    std::int32_t stopBytes;  // the bytes the reader delivers of that sector
    // Sectors of the part of the run that was read, by what the file got from them.
    std::int32_t errorSectors;       // recorded with an error, no clean copy
    std::int32_t repeatedSectors;    // a repeated ID, no clean copy
    std::int32_t unsureSectors;      // no clean copy of several, or a tied vote
    std::int32_t votedSectors;       // settled by a vote
    std::int32_t contestedSectors;   // clean copies differ
    std::int32_t holeSectors;        // with salvage: missing or short
    SectorAddress contested;         // the first contested sector
    std::int32_t contestedDumps[2];  // its dumps: the one taken and the first that differs
    std::uint64_t dumpsUsed;         // bit k: some sector came from dump k
    std::int32_t oddTrack;           // OtherLayout: the first track of the run laid out otherwise
};

inline constexpr std::int32_t kNoFile = -1;

struct MapCell {
    std::int32_t file;  // index into kPlan.files, or kNoFile
    SectorState state;
    std::int32_t dump;  // the dump its bytes come from; kNoDump when voted or missing
};

// What the read behind a cell found beside its state, for a front end that shows
// every sector. Plain members with no default, so that a result in static
// storage needs no work at start-up.
struct CellRecord {
    std::int32_t bytes;      // delivered, from the start of the sector
    std::int32_t copies;     // dumps that hold a copy of it
    std::int32_t otherDump;  // contested: the first clean copy that differs; else kNoDump
    bool found;              // some dump holds a record of its ID, maybe with no data
    bool repeated;           // that record's ID appears again on its track
    // That record's flags (the taken copy's when there is one), as d88::RecordFlags.
    std::uint8_t density;
    std::uint8_t deleted;
    std::uint8_t status;
    std::uint16_t dataLength;
};

// Sector r of the row's track is cells[r - kFirstSector], with ID C = track / 2,
// H = track mod 2 and the plan's size code.
struct MapRow {
    std::int32_t track;
    MapCell cells[kSectorsPerTrack];
    bool otherLayout;                      // the track is laid out otherwise than the plan reads it
    CellRecord records[kSectorsPerTrack];  // beside cells[i]
};

struct CheckResult {
    FileCheck files[kPlanFileCount];  // in plan order
    MapRow rows[d88::kTrackCount];    // the tracks the plan touches, ascending
    std::int32_t rowCount;
    std::int32_t dumpCount;            // 1 for one image; more for a merge
    const char* dumpPaths[kMaxDumps];  // each dump's path, for the map's legend
    bool salvage;                      // the cut would go on past holes
    LayoutVerdict layout;              // how the first dump's disk is laid out, as the files' states take it
    // Sectors of the map whose copy in dump k was the dump's filler, found by the
    // map's own reads; an IMD or raw image's translation has taken its filler out
    // before (fillerRecords, engine/inputs/image_format.h), so this counts a D88's.
    std::int32_t fillerSectors[kMaxDumps];
};

// Fills `result` from the selected disk of `image` with the reads the cut makes.
// True when every file is complete.
bool checkPlan(d88::D88Image& image, CheckResult& result);

// The same for the dumps of one disk, the first one first, each with its disk
// selected, and for a cut with or without --salvage.
bool checkDumps(const DumpSet& dumps, bool salvage, CheckResult& result);

}  // namespace pralk

#endif
