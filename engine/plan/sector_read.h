// SPDX-License-Identifier: MIT
// One sector of the plan read from one or more dumps of a disk, with what each
// dump recorded for it: the one mechanism behind the cut and the check, so that
// the two agree. With several dumps the first clean full copy wins and is never
// replaced by a damaged one; without one, three or more damaged copies are put
// to a byte-by-byte vote, and otherwise the first dump's copy is taken.
#ifndef ENGINE_PLAN_SECTOR_READ_H
#define ENGINE_PLAN_SECTOR_READ_H

#include <cstdint>
#include <memory>

#include "d88/d88_image.h"
#include "engine/plan/plan.h"

namespace pralk {

// Dumps of one disk a run may read, told apart by one digit or letter each.
inline constexpr std::int32_t kMaxDumps = 36;
inline constexpr std::int32_t kNoDump = -1;
inline constexpr std::int32_t kSectorSize = 128 << kSizeCode;

// The digit or letter of dump `dump` (0-9, then A-Z).
constexpr char dumpMark(std::int32_t dump) {
    return dump < 10 ? static_cast<char>('0' + dump) : static_cast<char>('A' + dump - 10);
}

enum class SectorState : std::uint8_t {
    Present,        // delivered whole and read cleanly
    Missing,        // no copy of it
    Short,          // no copy holds all its bytes
    RecordedError,  // whole, but the dump recorded a failure reading it
    Repeated,       // whole, but its ID appears twice on the track; the first was taken
    Deleted,        // whole and clean, written with a deleted-data mark: a notice
    Voted,          // no clean copy; three or more damaged ones agreed byte by byte
    Contested,      // two clean copies differ; the first dump's was taken
    Unsure,         // no clean copy and no vote that settles every byte
};

// A sector that can be trusted: read cleanly, from one dump or the first clean
// copy of several.
constexpr bool isClean(SectorState s) { return s == SectorState::Present || s == SectorState::Deleted; }
// Whole, whatever its state: the run can go on past it.
constexpr bool isWhole(SectorState s) { return s != SectorState::Missing && s != SectorState::Short; }

struct SectorAddress {
    std::int32_t track;
    std::int32_t c;
    std::int32_t h;
    std::int32_t r;
    std::int32_t n;
};

struct SectorRead {
    SectorState state = SectorState::Missing;
    std::int32_t bytes = 0;            // bytes delivered, from the start of the sector
    std::int32_t dump = kNoDump;       // the dump the bytes came from; kNoDump when voted or missing
    std::int32_t otherDump = kNoDump;  // contested: the first clean copy that differs
    std::int32_t copies = 0;           // dumps that hold a copy of it
    bool found = false;                // some dump holds a record of its ID, maybe with no data
    d88::RecordFlags flags;            // that record's, the taken copy's when there is one
    bool repeated = false;             // that record's ID appears again on its track
    std::uint64_t fillerDumps = 0;     // bit k: dump k's copy was the dump's filler, read as none
};

// A dump's track as the set last listed it (sector_read.cpp).
struct TrackListing;

// The dumps of one disk, the first one first, each with its disk selected. A
// set is made for one run: it keeps what it listed of each dump's last track,
// so a dump opened or selected anew goes into a new set.
class DumpSet {
public:
    DumpSet();
    ~DumpSet();
    // A copy reads the same dumps, and lists their tracks anew.
    DumpSet(const DumpSet& other);
    DumpSet& operator=(const DumpSet& other);

    // Adds a dump; false when kMaxDumps are already there.
    bool add(d88::D88Image& image, const char* path);
    std::int32_t count() const { return count_; }
    d88::D88Image& dump(std::int32_t k) const { return *dumps_[k]; }
    const char* path(std::int32_t k) const { return paths_[k]; }
    // Failed reads and seeks of each dump so far, to tell later whether a read
    // failed: a sector cut short by a failing file is not a missing one.
    void ioErrorCounts(std::int32_t (&out)[kMaxDumps]) const;
    // The first dump with more failures than `before` holds, or kNoDump.
    std::int32_t failedDump(const std::int32_t (&before)[kMaxDumps]) const;
    // How the set's reads walk a track: by ID, as a plain cut stops at a record
    // whose count is 0, or by the rescue's rule, which reads every record before
    // the next track (--salvage, --merge and the repair).
    void setWalkRule(d88::WalkRule rule) { walk_ = rule; }
    d88::WalkRule walkRule() const { return walk_; }
    // Dump k's listed track, made when first asked for: a run of one image reads
    // through one of them.
    TrackListing& listing(std::int32_t k) const;

private:
    mutable std::unique_ptr<TrackListing> listed_[kMaxDumps];
    d88::WalkRule walk_ = d88::WalkRule::ById;
    d88::D88Image* dumps_[kMaxDumps] = {};
    const char* paths_[kMaxDumps] = {};
    std::int32_t count_ = 0;
};

// Which record of a track a copy is: its ID (C, H, R, N) and the occurrence of
// that ID on the track (0 for the first record of the ID, 1 for the second, ...).
// Copies of one record in several dumps share the track and this, whatever their
// density or marks: the one rule by which the file merge and the repair match
// them.
struct RecordIdentity {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::int32_t occurrence = 0;
};

// Whether `rec` carries the ID of `id`.
inline bool hasIdOf(const d88::SectorRecord& rec, const RecordIdentity& id) {
    return rec.c == id.c && rec.h == id.h && rec.r == id.r && rec.n == id.n;
}

// The identity of each of `count` records of a track in storage order, into
// `out`, and in `repeated` whether another record of the track has its ID.
void identifyRecords(const d88::SectorRecord* records, std::int32_t count, RecordIdentity* out, bool* repeated);

// The index among `count` identified records of the one that is `id`, or -1.
std::int32_t findIdentity(const RecordIdentity* ids, std::int32_t count, const RecordIdentity& id);

// One dump's copy of a sector, as the merge weighs it.
struct SectorCopy {
    const std::uint8_t* data = nullptr;  // `bytes` bytes
    std::int32_t bytes = 0;              // 0: no copy, or a record of no bytes
    d88::FoundSector found;              // whether the dump holds the ID, its flags, and a repeat
};

// What one copy is on its own, for a sector of `whole` bytes.
SectorState copyState(const d88::FoundSector& found, std::int32_t bytes, std::int32_t whole);

struct MergedCopy {
    SectorRead read;
    std::int32_t flagsDump = kNoDump;  // the copy whose status, deleted mark and density go with the bytes
    bool filled = false;               // no clean copy, no vote: bytes a short copy lacks came from a later one
    std::int32_t cleanCopies = 0;      // copies whole and read cleanly
};

// The merge's rules over `all`, the copies of one sector in dump order, for a sector of
// `whole` bytes: the first clean copy wins, and a later clean one that differs
// makes it contested; without one, three or more damaged copies vote byte by
// byte; otherwise the first copy is taken, what it lacks from the next copy that
// holds it. The copies are those of one record (see RecordIdentity), whatever
// their density; the taken copy's flags go with the bytes. Writes up to destLength bytes at dest, read.bytes of them;
// past a clean copy's end, what a longer copy holds. The same rules decide the cut and the check of the plan's sectors
// and every record of a repaired disk.
MergedCopy mergeCopies(const SectorCopy* all, std::int32_t count, std::int32_t whole, std::uint8_t* dest,
                       std::int32_t destLength);

// Reads sector `a` from every dump of `dumps` into dest (room for kSectorSize
// bytes; bytes past what it delivers are left as they were).
SectorRead readSector(const DumpSet& dumps, const SectorAddress& a, std::uint8_t* dest);

}  // namespace pralk

#endif
