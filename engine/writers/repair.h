// SPDX-License-Identifier: MIT
// The repaired disk: one D88 disk built from several dumps of it, every track any
// dump holds and every record of those tracks, each from the best copy by the
// merge's rules, its record honest about what is still not clean. With one dump
// it is that disk rewritten. Writes through a byte sink, so that the command
// puts it in a file and the page in memory. The result is data; the lines users
// read are made from it in engine/render/repair_account.h.
#ifndef ENGINE_WRITERS_REPAIR_H
#define ENGINE_WRITERS_REPAIR_H

#include <cstdint>
#include <vector>

#include "d88/disk_writer.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// The records of one track of one dump a repair takes.
inline constexpr std::int32_t kMaxRepairRecords = d88::kMaxTrackRecords;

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
    std::int32_t otherDump = kNoDump;  // contested: the first clean copy that differs; filled: the dump that filled
    std::uint8_t status = 0;           // the status byte written
    std::int32_t copies = 0;           // dumps that hold a copy with bytes
};

// A repeat of an ID left out so that its track is no longer than any dump's copy.
struct LeftOutRecord {
    std::int32_t track = 0;
    RecordIdentity id;
};

struct RepairTotals {
    std::int32_t sectors = 0;
    std::int32_t clean = 0;           // a clean copy won and no clean copy differs
    std::int32_t cleanFromLater = 0;  // of those, taken from a dump after the first
    std::int32_t contested = 0;       // the first of clean copies that differ
    std::int32_t voted = 0;           // three or more damaged copies agreed on every byte
    std::int32_t unsure = 0;          // no clean copy otherwise: a recorded error, no majority
    std::int32_t repeated = 0;        // whole, but its ID is repeated on its track
    std::int32_t shortSectors = 0;    // no copy holds all its bytes
    std::int32_t missing = 0;         // no bytes in any dump, or a sector of the plan on no dump
    std::int32_t severalClean = 0;    // sectors of which two or more dumps hold a clean copy
    bool allClean() const { return clean == sectors; }
};

// One disk's repair. Dump numbers are the run's (see repairDisk's `runIndex`).
struct RepairResult {
    enum class Failure {
        None,
        ReadFailed,    // reading dump `dump` failed (errno in `error`)
        TrackTooLong,  // track `track` of dump `dump` holds more than kMaxRepairRecords records
        TooLarge,      // the disk cannot be stored in a D88 image
        Sink,          // the sink refused bytes
        NotImd,        // track `track` has no IMD form (`imdFault`); track -1: more disks than IMD holds
    };
    Failure failure = Failure::None;
    const char* imdFault = nullptr;  // NotImd: why, in a few words
    std::int32_t disk = 0;
    std::int32_t dump = kNoDump;
    std::int32_t track = -1;
    int error = 0;
    std::int64_t diskSize = 0;  // bytes of the disk written (or that would be)
    RepairTotals totals;
    std::vector<RepairedSector> sectors;    // track by track, in the order written
    std::vector<LeftOutRecord> leftOut;     // repeats no dump's track has room for beside the rest
    std::vector<std::int32_t> countMended;  // tracks of which a dump's count field was wrong
};

// Builds the repaired disk of `dumps` (each with its disk selected, the first one
// first) and hands its bytes to sink(context, ...); with a null sink it only
// settles every sector, for a check. The header is the first dump's. `runIndex`
// gives, for each dump of the set, its number in the run the result speaks of
// (nullptr: the set is the run's dumps). True when the disk was settled and,
// with a sink, written whole. With `imd`, the disk goes out as an IMD image
// (d88/imd_writer.h) in place of a D88 one, refused whole (NotImd) when a track
// has no IMD form.
struct ImdOutput {
    const char* comment = "";
    std::int64_t time = 0;  // seconds since 1970 UTC, for its header line
};
bool repairDisk(const DumpSet& dumps, d88::ByteSink sink, void* context, RepairResult& result,
                const std::int32_t* runIndex = nullptr, const ImdOutput* imd = nullptr);

// The repair of an image: every disk any dump holds, in order, or one.
struct ImageRepair {
    std::vector<RepairResult> disks;         // in order; the last one failed when the repair did
    std::int32_t diskCount[kMaxDumps] = {};  // the disks each dump holds
    bool everyDisk = false;                  // false: one disk, the one each dump has selected
    bool allClean() const;
};

// The repair of the run's `dumps`: with `everyDisk`, disk k from disk k of each
// dump that holds it, one after the other through the sink, each disk's header
// from the first of them (the dumps' selection changes); otherwise the disk each
// dump has selected. True when every disk was settled and, with a sink, written.
// An IMD image holds one disk: with `imd`, more than one is refused (NotImd).
bool repairImage(const DumpSet& dumps, bool everyDisk, d88::ByteSink sink, void* context, ImageRepair& result,
                 const ImdOutput* imd = nullptr);

}  // namespace pralk

#endif
