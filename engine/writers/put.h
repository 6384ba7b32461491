// SPDX-License-Identifier: MIT
// Putting edited files back into the sectors they were cut from, planned without
// writing anything: for each file of the plan, which of its run's sectors its
// bytes change and the new bytes of each, or why it cannot go in; and the
// record patches that d88::writePatchedImage applies for the whole put. Plain
// data, for the command and any other front end.
//
// The rules, which make a cut put straight back change nothing, damaged disks
// included: a byte changes only where the file's differs from the disk's; zeros
// that fall on a missing sector or past a short sector's bytes are the cut's
// padding, not data; after a hole of the run, a sector whose bytes in the file
// are all zero while the disk's are not is kept (a plain cut wrote zeros there).
// A changed sector must be whole, 256 bytes and alone under its ID on its track.
#ifndef ENGINE_WRITERS_PUT_H
#define ENGINE_WRITERS_PUT_H

#include <cstdint>

#include "d88/d88_image.h"
#include "d88/image_patch.h"
#include "engine/plan/layout.h"
#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// Every sector of every run of the plan: the most a put can change.
constexpr std::int32_t planSectorCount() {
    std::int32_t sectors = 0;
    for (const PlanFile& f : kPlan.files) {
        sectors += (f.skip + f.length) / kSectorSize;
    }
    return sectors;
}
inline constexpr std::int32_t kMaxPutSectors = planSectorCount();

// A file to put, as the caller found it.
struct PutSource {
    bool present = false;  // false: no such file; its sectors stay as they are
    bool regular = true;   // false: a folder, a FIFO or a device, refused
    int readError = 0;     // errno when it is there but could not be read
    // The file's bytes, `length` of them; a file longer than its run is not read.
    const std::uint8_t* bytes = nullptr;
    std::int64_t length = 0;
};

enum class PutOutcome : std::uint8_t {
    Absent,     // no file: nothing changes
    Unchanged,  // every byte the disk already holds, or padding
    Changes,    // some sectors get new bytes
    Refused,    // the file cannot go in; the put is refused
};

enum class PutRefusal : std::uint8_t {
    None,
    Unreadable,     // the file could not be read (PutSource::readError)
    NotAFile,       // a folder, a FIFO or a device
    Empty,          // the file has no bytes
    TooLong,        // longer than its run in the plan
    OtherLayout,    // it would change the disk, which is laid out otherwise than the plan reads it
    Missing,        // a sector it would change is not on the disk
    Short,          // ... holds fewer than 256 bytes (refusedBytes)
    Repeated,       // ... has its ID twice on its track
    NotSectorSize,  // ... holds more than 256 bytes (refusedBytes)
};

struct FilePut {
    PutOutcome outcome = PutOutcome::Absent;
    PutRefusal refusal = PutRefusal::None;
    int error = 0;                    // Unreadable: the errno
    std::int64_t fileLength = 0;      // L
    std::int32_t planLength = 0;      // the run's bytes the file may hold
    std::int32_t changedBytes = 0;    // K: bytes of the disk that change
    std::int32_t changedSectors = 0;  // S
    SectorAddress refusedAt{};        // Missing, Short, Repeated, NotSectorSize: the sector
    std::int32_t refusedBytes = 0;    // Short, NotSectorSize: the bytes the record holds
    // Sectors after a hole of the run that the file holds as zeros and the disk
    // does not: kept as the disk has them.
    std::int32_t keptSectors = 0;
    SectorAddress hole{};       // the first missing or short sector of the run
    SectorAddress firstKept{};  // the first sector kept
};

struct PutPlan {
    FilePut files[kPlanFileCount];  // in plan order
    LayoutVerdict layout;
    // The records to change, in file order, their data in `sectorData`.
    d88::RecordPatch patches[kMaxPutSectors];
    std::int32_t patchCount;
    std::uint8_t sectorData[kMaxPutSectors][kSectorSize];
    // Working room: the disk's bytes of the file being planned, and what each of
    // its sectors is.
    std::uint8_t diskRun[largestRun()];
    RunRead run;
};

// Whether any file of `plan` is refused.
bool putRefused(const PutPlan& plan);

// Plans putting `sources` (in plan order) into the selected disk of `image`,
// whose sector range the plan's. False when a read of the image failed: the plan
// says nothing then.
bool planPut(d88::D88Image& image, const PutSource (&sources)[kPlanFileCount], PutPlan& plan);

}  // namespace pralk

#endif
