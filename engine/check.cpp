#include "engine/check.h"

namespace pralk {

namespace {

constexpr std::int32_t kSectorSize = 128 << kSizeCode;

// Every run is whole sectors of the plan's size whose IDs follow their tracks, so a
// map cell and the unit of a run that lies there are the same read.
constexpr bool runsAreWholeTrackSectors() {
    bool whole = true;
    for (const PlanFile& f : kPlan.files) {
        whole = whole && (f.skip + f.length) % kSectorSize == 0 && f.c == f.track >> 1 && f.h == (f.track & 1) &&
                f.n == kSizeCode && f.r >= kFirstSector && f.r <= kLastSector;
    }
    return whole;
}
static_assert(runsAreWholeTrackSectors(), "the map can show every unit of every run");

std::uint8_t runBuffer[largestRun()];
std::uint8_t sectorBuffer[kSectorSize];

// The sector `units` sectors into the run of `f`, stepping as readSectors does:
// past the last sector of a track to the first of the next, the other side or the
// next cylinder.
SectorAddress sectorOfRun(const PlanFile& f, std::int32_t units) {
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < units; ++i) {
        if (a.r != kLastSector) {
            ++a.r;
            continue;
        }
        ++a.track;
        a.r = kFirstSector;
        if (a.h == 0) {
            a.h = 1;
        } else {
            a.h = 0;
            ++a.c;
        }
    }
    return a;
}

SectorState probe(d88::D88Image& image, const SectorAddress& a, std::int32_t& bytes) {
    bytes = image.readSector(a.track, a.c, a.h, a.r, a.n, sectorBuffer, kSectorSize);
    if (bytes == kSectorSize) {
        return SectorState::Present;
    }
    return bytes == 0 ? SectorState::Missing : SectorState::Short;
}

}  // namespace

bool checkPlan(d88::D88Image& image, CheckResult& result) {
    judgeLayout(image, result.layout);
    image.setSectorRange(kFirstSector, kLastSector);

    std::int32_t owner[d88::kTrackCount][kSectorsPerTrack];
    bool touched[d88::kTrackCount] = {};
    for (auto& track : owner) {
        for (std::int32_t& cell : track) {
            cell = kNoFile;
        }
    }
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const PlanFile& f = kPlan.files[i];
        for (std::int32_t unit = 0; unit < (f.skip + f.length) / kSectorSize; ++unit) {
            const SectorAddress a = sectorOfRun(f, unit);
            if (a.track < d88::kTrackCount) {
                owner[a.track][a.r - kFirstSector] = i;
                touched[a.track] = true;
            }
        }
    }

    bool allComplete = true;
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const PlanFile& f = kPlan.files[i];
        // The cut's own read: what it delivers decides the file's outcome.
        const std::int32_t wanted = f.skip + f.length;
        const std::int32_t got = image.readSectors(f.track, f.c, f.h, f.r, f.n, runBuffer, wanted);
        FileCheck& out = result.files[i];
        out.length = f.length;
        out.bytesRead = fileBytesRead(got, f.skip);
        out.state = got == 0 ? FileState::Absent : got < wanted ? FileState::Short : FileState::Complete;
        out.stop = SectorAddress{};
        out.stopState = SectorState::Present;
        out.stopBytes = 0;
        out.oddTrack = otherTrackOfRun(result.layout, f);
        if (out.state == FileState::Complete && out.oddTrack >= 0) {
            out.state = FileState::OtherLayout;
            allComplete = false;
        }
        if (out.state == FileState::Short || out.state == FileState::Absent) {
            allComplete = false;
            // readSectors delivers whole units only, so the run stopped at this one.
            out.stop = sectorOfRun(f, got / kSectorSize);
            out.stopState = probe(image, out.stop, out.stopBytes);
        }
    }

    result.rowCount = 0;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (!touched[t]) {
            continue;
        }
        MapRow& row = result.rows[result.rowCount++];
        row.track = t;
        for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
            MapCell& cell = row.cells[r - kFirstSector];
            std::int32_t bytes = 0;
            cell.file = owner[t][r - kFirstSector];
            cell.state = probe(image, SectorAddress{t, t >> 1, t & 1, r, kSizeCode}, bytes);
        }
    }
    return allComplete;
}

}  // namespace pralk
