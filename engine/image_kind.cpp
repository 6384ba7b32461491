// SPDX-License-Identifier: MIT
#include "engine/image_kind.h"

#include <algorithm>
#include <cstdint>

#include "engine/plan.h"

namespace pralk {

namespace {

constexpr std::int32_t kSectorSize = 128 << kSizeCode;

constexpr bool planUsesOneSizeCode() {
    bool same = true;
    for (const PlanFile& f : kPlan.files) {
        same = same && f.n == kSizeCode;
    }
    return same;
}
static_assert(planUsesOneSizeCode(), "the first unit of every run fits firstUnit");

std::uint8_t firstUnit[kSectorSize];

// The cut writes a file when its run delivers its first unit.
bool someFileCanBeCut(d88::D88Image& image) {
    image.setSectorRange(kFirstSector, kLastSector);
    for (const PlanFile& f : kPlan.files) {
        const std::int32_t unit = std::min(kSectorSize, f.skip + f.length);
        if (unit > 0 && image.readSectors(f.track, f.c, f.h, f.r, f.n, firstUnit, unit) == unit) {
            return true;
        }
    }
    return false;
}

// A writer names a track only where it wrote one; a table whose tracks all lie
// past the file (or start at the disk's very end) came from no writer.
bool namedTracksAreThere(d88::D88Image& image) {
    bool namesOne = false;
    d88::SectorRecord record;
    // Entries past the shorter table may hold record bytes.
    for (std::int32_t t = 0; t < d88::kShortTrackCount; ++t) {
        if (image.listSectorRecords(t, &record, 1) == 1) {
            return true;
        }
        namesOne = namesOne || image.trackTableEntry(t) != 0;
    }
    return !namesOne;
}

}  // namespace

const char* notD88Reason(d88::D88Image& image) {
    using Fault = d88::D88Image::HeaderFault;
    const Fault fault = image.headerFault();
    if (fault == Fault::None) {
        return namedTracksAreThere(image) ? nullptr : "none of the tracks its table names is in the file";
    }
    // One stray entry on a disk that holds the files is damage, not another kind of file.
    if (fault == Fault::NoDisk || someFileCanBeCut(image)) {
        return nullptr;
    }
    switch (fault) {
        case Fault::SizeBelowHeader:
            return "its disk size is smaller than a disk header";
        case Fault::TrackInHeader:
            return "its track table points into the disk header";
        case Fault::TrackOutsideDisk:
        case Fault::None:
        case Fault::NoDisk:
            break;
    }
    return "its track table points outside the disk";
}

}  // namespace pralk
