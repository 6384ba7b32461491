// SPDX-License-Identifier: MIT
#include "engine/inputs/dump_agreement.h"

#include <cstring>

#include "engine/plan/run_read.h"

namespace pralk {

namespace {

// Reads sector `a` of `dump` into dest; true when it is there whole, once, and
// was recorded without an error.
bool readCleanly(d88::D88Image& dump, const SectorAddress& a, std::uint8_t* dest) {
    d88::FoundSector found;
    const std::int32_t got = dump.readSector(a.track, a.c, a.h, a.r, a.n, dest, kSectorSize, found);
    return got == kSectorSize && found.found && !found.repeated && !found.flags.readWithError();
}

}  // namespace

bool findDisagreement(const DumpSet& dumps, DumpDisagreement& out) {
    std::uint8_t firstCopy[kSectorSize];
    std::uint8_t laterCopy[kSectorSize];
    // Dump 0 is the reference, so a set of one dump skips the loop and gives false with `out`
    // untouched.
    for (std::int32_t k = 1; k < dumps.count(); ++k) {
        DumpDisagreement d{k, 0, 0};
        for (const PlanFile& f : kPlan.files) {
            const std::int32_t units = (f.skip + f.length) / kSectorSize;
            for (std::int32_t unit = 0; unit < units; ++unit) {
                const SectorAddress a = sectorOfRun(f, unit);
                // A sector counts only when both copies are clean; dump 0 is read first, so a bad
                // copy there spares the later dump's read.
                if (!readCleanly(dumps.dump(0), a, firstCopy) || !readCleanly(dumps.dump(k), a, laterCopy)) {
                    continue;
                }
                ++d.compared;
                d.differing += std::memcmp(firstCopy, laterCopy, kSectorSize) != 0 ? 1 : 0;
            }
        }
        // Doubling keeps the test in integers, and exactly half is no majority: of 8 compared, 4
        // differing gives 8 > 8 and goes on to the next dump, 5 gives 10 > 8 and reports dump k.
        if (d.compared >= kFewestCompared && d.differing * 2 > d.compared) {
            out = d;
            return true;
        }
    }
    return false;
}

}  // namespace pralk
