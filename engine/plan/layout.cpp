// SPDX-License-Identifier: MIT
#include "engine/plan/layout.h"

#include <cstring>

#include "engine/plan/run_read.h"

namespace pralk {

namespace {

// The last track the run of `f` reaches as the plan steps it.
constexpr std::int32_t lastTrackOfRun(const PlanFile& f) {
    const std::int32_t units = (f.skip + f.length + kSectorSize - 1) / kSectorSize;
    return units == 0 ? f.track : sectorOfRun(f, units - 1).track;
}

struct PlanTracks {
    bool reads[d88::kTrackCount];
};

constexpr PlanTracks makePlanTracks() {
    PlanTracks tracks{};
    for (const PlanFile& f : kPlan.files) {
        for (std::int32_t t = f.track; t <= lastTrackOfRun(f) && t < d88::kTrackCount; ++t) {
            tracks.reads[t] = true;
        }
    }
    return tracks;
}

constexpr PlanTracks kPlanTracks = makePlanTracks();

// What `track` holds under its own C and H; true when that is laid out otherwise.
bool judgeTrack(d88::D88Image& image, std::int32_t track, TrackHolding& held) {
    // Static: a full track's records are too many for a stack frame.
    static d88::SectorRecord records[d88::kMaxTrackRecords];
    const std::int32_t listed = image.listSectorRecords(track, records, d88::kMaxTrackRecords);
    held = TrackHolding{0, 0, 0, 0, false};
    bool other = false;
    std::int32_t sizeCode = -1;
    for (std::int32_t i = 0; i < listed; ++i) {
        const d88::SectorRecord& rec = records[i];
        if (rec.c != (track >> 1) || rec.h != (track & 1)) {
            continue;
        }
        const bool planNumber = rec.r >= kFirstSector && rec.r <= kLastSector;
        other = other || !planNumber || rec.n != kSizeCode;
        held.planReadable = held.planReadable || (planNumber && rec.n == kSizeCode);
        if (held.sectors == 0) {
            sizeCode = rec.n;
            held.lowR = rec.r;
            held.highR = rec.r;
        }
        sizeCode = rec.n == sizeCode ? sizeCode : -1;
        held.lowR = rec.r < held.lowR ? rec.r : held.lowR;
        held.highR = rec.r > held.highR ? rec.r : held.highR;
        ++held.sectors;
    }
    held.sizeBytes = sizeCode < 0 ? 0 : sizeCode > d88::kMaxSizeCode ? -sizeCode : 128 << sizeCode;
    return other;
}

// Whether every byte the plan's runs read is one value, which goes to `fill`.
// Stops at the first byte that differs, which on a disk with data is within the
// first sector.
bool planSectorsAreOneByte(d88::D88Image& image, std::uint8_t& fill) {
    std::uint8_t sectorBuffer[kSectorSize];
    bool any = false;
    for (const PlanFile& f : kPlan.files) {
        SectorAddress a{f.track, f.c, f.h, f.r, f.n};
        for (std::int32_t done = 0; done < f.skip + f.length; done += kSectorSize, stepSector(a)) {
            const std::int32_t got = image.readSector(a.track, a.c, a.h, a.r, a.n, sectorBuffer, kSectorSize);
            for (std::int32_t i = 0; i < got; ++i) {
                if (!any) {
                    fill = sectorBuffer[i];
                    any = true;
                } else if (sectorBuffer[i] != fill) {
                    return false;
                }
            }
        }
    }
    return any;
}

}  // namespace

bool planReadsTrack(std::int32_t track) { return track >= 0 && track < d88::kTrackCount && kPlanTracks.reads[track]; }

bool judgeLayout(d88::D88Image& image, LayoutVerdict& verdict) {
    image.setSectorRange(kFirstSector, kLastSector);
    std::memset(&verdict, 0, sizeof verdict);
    verdict.kind = LayoutKind::Plan;
    const std::int32_t errorsBefore = image.ioErrors().count;
    // The data test first: on a disk with data it ends within the first sector,
    // which the disk header's read has usually brought in already.
    std::uint8_t fill = 0;
    const bool oneByte = planSectorsAreOneByte(image, fill);
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (kPlanTracks.reads[t]) {
            verdict.other[t] = judgeTrack(image, t, verdict.held[t]);
            verdict.otherCount += verdict.other[t] ? 1 : 0;
        }
    }
    if (image.ioErrors().count != errorsBefore) {
        std::memset(&verdict, 0, sizeof verdict);
        verdict.kind = LayoutKind::Plan;
        return false;
    }
    if (verdict.otherCount > 0) {
        verdict.kind = LayoutKind::Other;
    } else if (oneByte) {
        verdict.kind = LayoutKind::Blank;
        verdict.fill = fill;
    }
    return true;
}

std::int32_t otherTrackOfRun(const LayoutVerdict& verdict, const PlanFile& file) {
    for (std::int32_t t = file.track; t <= lastTrackOfRun(file) && t < d88::kTrackCount; ++t) {
        if (t >= 0 && verdict.other[t]) {
            return t;
        }
    }
    return -1;
}

}  // namespace pralk
