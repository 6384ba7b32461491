// SPDX-License-Identifier: MIT
// The repaired disk: one D88 disk built from several dumps of it, every track any
// dump holds and every record of those tracks, each from the best copy by the
// merge's rules, its record honest about what is still not clean. With one dump
// it is that disk rewritten. Writes through a byte sink, so that the command
// puts it in a file and the page in memory.
#ifndef ENGINE_WRITERS_REPAIR_H
#define ENGINE_WRITERS_REPAIR_H

#include <cstdint>
#include <string>
#include <vector>

#include "d88/disk_writer.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// The records of one track of one dump a repair takes.
inline constexpr std::int32_t kMaxRepairRecords = 256;

// One record of the repaired disk, or a sector of the plan that no dump holds
// (not written), with how it was settled.
struct RepairedSector {
    std::int32_t track = 0;
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    SectorState state = SectorState::Missing;
    bool filled = false;               // no clean copy: a short copy's lack filled from a later dump
    bool written = true;               // false: a sector of the plan on no dump
    std::int32_t dump = kNoDump;       // the dump the bytes came from; kNoDump when voted or on no dump
    std::int32_t otherDump = kNoDump;  // contested: the first clean copy that differs
    std::uint8_t status = 0;           // the status byte written
};

struct RepairTotals {
    std::int32_t sectors = 0;
    std::int32_t clean = 0;           // a clean copy won and no clean copy differs
    std::int32_t cleanFromLater = 0;  // of those, taken from a dump after the first
    std::int32_t contested = 0;       // the first of clean copies that differ
    std::int32_t voted = 0;           // three or more damaged copies agreed on every byte
    std::int32_t severalDumps = 0;    // no clean copy; bytes from more than one dump
    std::int32_t unsure = 0;          // no clean copy otherwise: a recorded error, a repeated ID, no majority
    std::int32_t shortSectors = 0;    // no copy holds all its bytes
    std::int32_t missing = 0;         // no bytes in any dump, or a sector of the plan on no dump
    std::int32_t severalClean = 0;    // sectors of which two or more dumps hold a clean copy
    bool allClean() const { return clean == sectors; }
};

struct RepairResult {
    enum class Failure {
        None,
        ReadFailed,    // reading dump `dump` failed (errno in `error`)
        TrackTooLong,  // track `track` of dump `dump` holds more than kMaxRepairRecords records
        TooLarge,      // the disk cannot be stored in a D88 image
        Sink,          // the sink refused bytes
    };
    Failure failure = Failure::None;
    std::int32_t dump = kNoDump;
    std::int32_t track = -1;
    int error = 0;
    std::int64_t diskSize = 0;  // bytes of the disk written (or that would be)
    RepairTotals totals;
    std::vector<RepairedSector> sectors;  // track by track, in the order written
};

// Builds the repaired disk of `dumps` (each with its disk selected, the first one
// first) and hands its bytes to sink(context, ...); with a null sink it only
// settles every sector, for a check. The header is the first dump's. True when
// the disk was settled and, with a sink, written whole.
bool repairDisk(const DumpSet& dumps, d88::ByteSink sink, void* context, RepairResult& result);

// The account: one line per track that is not all clean, naming its sectors
// that are not and their states, then the totals, each line after `prefix`
// (say "pralk: ") and ended by a newline.
std::string repairAccount(const RepairResult& result, const char* prefix);

}  // namespace pralk

#endif
