// SPDX-License-Identifier: MIT
// A file's run of sectors read unit by unit from the dumps of a disk, with the
// outcome of every sector: what the cut writes and what the check reports.
#ifndef ENGINE_PLAN_RUN_READ_H
#define ENGINE_PLAN_RUN_READ_H

#include <cstdint>

#include "d88/sector_step.h"
#include "engine/plan/plan.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// Every run is whole sectors of the plan's size whose IDs follow their tracks.
constexpr bool runsAreWholeTrackSectors() {
    bool whole = true;
    for (const PlanFile& f : kPlan.files) {
        whole = whole && (f.skip + f.length) % kSectorSize == 0 && f.c == f.track >> 1 && f.h == (f.track & 1) &&
                f.n == kSizeCode && f.r >= kFirstSector && f.r <= kLastSector;
    }
    return whole;
}
static_assert(runsAreWholeTrackSectors(), "a run is whole sectors, each one a cell of the map");

inline constexpr std::int32_t kMaxRunSectors = largestRun() / kSectorSize;

struct RunRead {
    std::int32_t units = 0;  // sectors read: the whole run, or up to and with the one that ended it
    std::int32_t got = 0;    // bytes of whole sectors before the first missing or short one
    std::int32_t stop = 0;   // the first missing or short sector; `units` when there is none
    std::int32_t held = 0;   // bytes of the file, past the skip, that some dump holds
    SectorAddress at[kMaxRunSectors] = {};
    SectorRead sectors[kMaxRunSectors];
};

// The next sector of a run, with the plan's sector numbers.
constexpr void stepSector(SectorAddress& a) { d88::stepSector(a.track, a.c, a.h, a.r, kFirstSector, kLastSector); }

// The sector `units` sectors into the run of `f`: past the last sector of a track
// to the first of the next, the other side or the next cylinder.
constexpr SectorAddress sectorOfRun(const PlanFile& f, std::int32_t units) {
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < units; ++i) {
        stepSector(a);
    }
    return a;
}

// The bytes of the file that sector i of the run of `f` covers from byte `from`
// to byte `to` of the sector (past the last), clipped to the file: first..last,
// counted from the file's start; false for none.
constexpr bool fileRange(const PlanFile& f, std::int32_t i, std::int32_t from, std::int32_t to, std::int32_t& first,
                         std::int32_t& last) {
    const std::int32_t start = i * kSectorSize + from;
    const std::int32_t end = i * kSectorSize + to;
    const std::int32_t lo = start > f.skip ? start : f.skip;
    const std::int32_t hi = end < f.skip + f.length ? end : f.skip + f.length;
    if (hi <= lo) {
        return false;
    }
    first = lo - f.skip;
    last = hi - 1 - f.skip;
    return true;
}

// Zeroes skip + length bytes at dest and reads the run of `f` into them. Without
// `salvage` a missing or short sector ends the run, its bytes left in dest as the
// reader delivered them; with it the run goes on and the holes stay zero.
void readRun(const DumpSet& dumps, const PlanFile& f, bool salvage, std::uint8_t* dest, RunRead& out);

}  // namespace pralk

#endif
