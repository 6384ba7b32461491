// What a cut of the selected disk would give, found without writing anything: the
// outcome of each file of the plan and the state of every sector on the tracks the
// plan touches. Plain data, for the report and map renderers and any other front
// end.
#ifndef ENGINE_CHECK_H
#define ENGINE_CHECK_H

#include <cstdint>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "engine/layout.h"
#include "engine/plan.h"

namespace pralk {

enum class FileState : std::uint8_t {
    Complete,  // the whole run was read
    Short,     // the run broke off: the cut warns and pads the file with zeros
    Absent,    // the run delivered nothing: the cut skips the file
    // The whole run was read, but it crosses a track laid out otherwise than the
    // plan expects: the file may hold the wrong sectors.
    OtherLayout,
};

enum class SectorState : std::uint8_t {
    Present,  // the reader delivers the whole sector
    Missing,  // the reader finds no data for it
    Short,    // the reader finds it with fewer bytes than its size
};

struct SectorAddress {
    std::int32_t track;
    std::int32_t c;
    std::int32_t h;
    std::int32_t r;
    std::int32_t n;
};

struct FileCheck {
    FileState state;
    std::int32_t bytesRead;  // K of the cut's "only K of its L bytes"; L when complete
    std::int32_t length;     // L
    SectorAddress stop;      // unless complete: the first sector that is missing or short
    SectorState stopState;   // Missing or Short
    std::int32_t stopBytes;  // the bytes the reader delivers of that sector
    std::int32_t oddTrack;   // OtherLayout: the first track of the run laid out otherwise
};

inline constexpr std::int32_t kNoFile = -1;
inline constexpr std::int32_t kSectorsPerTrack = kLastSector - kFirstSector + 1;

struct MapCell {
    std::int32_t file;  // index into kPlan.files, or kNoFile
    SectorState state;
};

// Sector r of the row's track is cells[r - kFirstSector], with ID C = track / 2,
// H = track mod 2 and the plan's size code.
struct MapRow {
    std::int32_t track;
    MapCell cells[kSectorsPerTrack];
};

struct CheckResult {
    FileCheck files[kPlanFileCount];  // in plan order
    MapRow rows[d88::kTrackCount];    // the tracks the plan touches, ascending
    std::int32_t rowCount;
    LayoutVerdict layout;  // how the disk is laid out, as the files' states take it
};

// Fills `result` from the selected disk of `image` with the reads the cut makes.
// True when every file is complete.
bool checkPlan(d88::D88Image& image, CheckResult& result);

}  // namespace pralk

#endif
