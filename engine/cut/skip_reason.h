// SPDX-License-Identifier: MIT
// Why the cut writes no file for a file of the plan, as data: the first sector's
// place and what is wrong with it, and what would recover the file where
// something would. Its words are engine/render/skip_note.h's.
#ifndef ENGINE_CUT_SKIP_REASON_H
#define ENGINE_CUT_SKIP_REASON_H

#include <cstdint>

#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"
#include "engine/plan/sector_read.h"

namespace pralk {

enum class SkipCause : std::uint8_t {
    NoSectorOfRun,  // with --salvage, past every hole: no sector of the run is there
    FirstShort,     // the first sector holds only part of its bytes
    FirstMissing,   // the first sector's track is there, the sector is not
    TrackAbsent,    // no dump has the first sector's track
    FilesEnd,       // every dump's file ends before that track
    SomeFilesEnd,   // no dump has the track, and some of them end before it
};

struct SkipReason {
    SkipCause cause = SkipCause::FirstMissing;
    bool merged = false;              // read from several dumps
    SectorAddress first{};            // the run's first sector
    SectorAddress last{};             // NoSectorOfRun: the run's last sector
    std::int32_t sectors = 0;         // NoSectorOfRun: the sectors of the run
    std::int32_t bytes = 0;           // FirstShort: the most bytes of it a dump holds
    const char* endedPath = nullptr;  // SomeFilesEnd: the first dump that ends before the track
};

// Why a run that delivered nothing did: `run` as the cut read it, with or
// without `salvage`. `recoverable` gets the bytes of the file that a cut with
// --salvage would hold when the disk holds later sectors of the run, 0 otherwise
// (and with salvage, which already went past every hole); it reads the run again
// for that, into `scratch` (room for the run) and `salvaged`.
void judgeSkip(const DumpSet& dumps, const PlanFile& f, const RunRead& run, bool salvage, std::uint8_t* scratch,
               RunRead& salvaged, SkipReason& out, std::int32_t& recoverable);

// Whether no dump lists a track in its table: an unformatted disk, a header alone.
bool noTrackInAnyDump(const DumpSet& dumps);

}  // namespace pralk

#endif
