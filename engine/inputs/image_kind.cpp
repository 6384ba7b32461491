// SPDX-License-Identifier: MIT
#include "engine/inputs/image_kind.h"

#include <algorithm>
#include <cstdint>

#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"

namespace pralk {

namespace {

constexpr bool planUsesOneSizeCode() {
    bool same = true;
    for (const PlanFile& f : kPlan.files) {
        same = same && f.n == kSizeCode;
    }
    return same;
}
static_assert(planUsesOneSizeCode(), "every sector of a run fits a buffer of kSectorSize");

// Whether `read` (the bytes it delivers of one sector of a run) gives some file
// by `rule`: the first unit of its run whole, or any byte past its skip.
template <typename ReadSector>
bool runsGiveAFile(RescueRule rule, ReadSector read) {
    for (const PlanFile& f : kPlan.files) {
        const std::int32_t wanted = f.skip + f.length;
        const std::int32_t unit = std::min(kSectorSize, wanted);
        const std::int32_t units = rule == RescueRule::FirstUnit ? (unit > 0 ? 1 : 0) : wanted / kSectorSize;
        for (std::int32_t i = 0; i < units; ++i) {
            const std::int32_t got = read(sectorOfRun(f, i));
            if (rule == RescueRule::FirstUnit ? got >= unit : got > 0 && i * kSectorSize + got > f.skip) {
                return true;
            }
        }
    }
    return false;
}

bool someFileCanBeCut(d88::D88Image& image, RescueRule rule) {
    std::uint8_t sectorBytes[kSectorSize];
    return runsGiveAFile(rule, [&image, &sectorBytes](const SectorAddress& a) {
        return image.readSector(a.track, a.c, a.h, a.r, a.n, sectorBytes, kSectorSize);
    });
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

const char* notD88Reason(d88::D88Image& image, RescueRule rule) {
    using Fault = d88::D88Image::HeaderFault;
    const Fault fault = image.headerFault();
    if (fault == Fault::None) {
        return namedTracksAreThere(image) ? nullptr : "none of the tracks its table names is in the file";
    }
    // One stray entry on a disk that holds the files is damage, not another kind of file.
    if (fault == Fault::NoDisk || someFileCanBeCut(image, rule)) {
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

bool dumpsGiveAFile(const DumpSet& dumps, RescueRule rule) {
    std::uint8_t sectorBytes[kSectorSize];
    return runsGiveAFile(
        rule, [&dumps, &sectorBytes](const SectorAddress& a) { return readSector(dumps, a, sectorBytes).bytes; });
}

}  // namespace pralk
