// SPDX-License-Identifier: MIT
#include "engine/plan/run_read.h"

#include <cstring>

namespace pralk {

// Reads one file's run sector by sector into a zeroed buffer, logging each address and outcome.
// The first sector that is not whole fixes stop, and so got, even when salvage reads on.
void readRun(const DumpSet& dumps, const PlanFile& f, bool salvage, std::uint8_t* dest, RunRead& out) {
    const std::int32_t wanted = f.skip + f.length;
    std::memset(dest, 0, static_cast<std::size_t>(wanted));
    const std::int32_t total = wanted / kSectorSize;
    out.units = 0;
    out.got = 0;
    out.stop = total;
    out.held = 0;
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < total; ++i, stepSector(a)) {
        const std::int32_t start = i * kSectorSize;
        const SectorRead s = readSector(dumps, a, dest + start);
        out.at[i] = a;
        out.sectors[i] = s;
        out.units = i + 1;
        // Only the part past the skip goes into the file.
        const std::int32_t from = start > f.skip ? start : f.skip;
        // Counts delivered bytes past the skip: with a skip of 100, a first sector giving 256
        // bytes adds 156, and one giving 80 adds none.
        out.held += start + s.bytes > from ? start + s.bytes - from : 0;
        if (!isWhole(s.state) && out.stop == total) {
            out.stop = i;
            if (!salvage) {
                break;
            }
        }
    }
    out.got = out.stop * kSectorSize;
}

}  // namespace pralk
