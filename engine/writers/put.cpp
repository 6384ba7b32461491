// SPDX-License-Identifier: MIT
#include "engine/writers/put.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pralk {

namespace {

// What the file's bytes do to one sector of its run.
struct SectorChange {
    std::int32_t bytes = 0;  // bytes of the disk that change
    bool fileZero = true;    // the file holds only zeros for the sector
};

// Bytes [from, to) of the run, as the file holds them at `file`, against sector
// `s` that begins at `start` and of which the disk delivered `delivered` bytes in
// `disk`. A byte the disk does not hold changes only when the file's is not 0.
SectorChange compareSector(const std::uint8_t* file, const std::uint8_t* disk, std::int32_t start,
                           std::int32_t delivered, std::int32_t from, std::int32_t to) {
    SectorChange out;
    for (std::int32_t j = from; j < to; ++j) {
        const std::uint8_t b = file[j - from];
        const bool held = j - start < delivered;
        out.bytes += (held ? b != disk[j] : b != 0) ? 1 : 0;
        out.fileZero = out.fileZero && b == 0;
    }
    return out;
}

// Why sector `a` cannot take new bytes, if it cannot, as the reader finds it.
PutRefusal sectorRefusal(d88::D88Image& image, const SectorAddress& a, std::int32_t& recordBytes,
                         std::uint8_t& cleanStatus) {
    std::uint8_t scratch[kSectorSize];
    d88::FoundSector found;
    const std::int32_t got = image.readSector(a.track, a.c, a.h, a.r, a.n, scratch, kSectorSize, found);
    recordBytes = found.flags.dataLength;
    // Written, the sector reads cleanly; a clean status stays as it was, so that a
    // deleted-data notice (0x10) is kept, and an error becomes the clean status of
    // the record's mark.
    cleanStatus = !found.flags.readWithError() ? found.flags.status
                  : found.flags.isDeleted()    ? d88::kStatusDeleted
                                               : d88::kStatusClean;
    if (!found.found) {
        return PutRefusal::Missing;
    }
    if (found.repeated) {
        return PutRefusal::Repeated;
    }
    // A header that promises 256 bytes in a file that ends first holds what arrived.
    if (got < kSectorSize) {
        recordBytes = got;
        return PutRefusal::Short;
    }
    return found.flags.dataLength != kSectorSize ? PutRefusal::NotSectorSize : PutRefusal::None;
}

void planFile(d88::D88Image& image, const DumpSet& dumps, const PlanFile& f, const PutSource& source, bool otherLayout,
              PutPlan& plan, FilePut& out) {
    out = FilePut{};
    out.planLength = f.length;
    if (!source.present) {
        return;
    }
    out.fileLength = source.length;
    out.outcome = PutOutcome::Refused;
    if (source.readError != 0) {
        out.refusal = PutRefusal::Unreadable;
        out.error = source.readError;
        return;
    }
    if (!source.regular) {
        out.refusal = PutRefusal::NotAFile;
        return;
    }
    if (source.length == 0) {
        out.refusal = PutRefusal::Empty;
        return;
    }
    if (source.length > f.length) {
        out.refusal = PutRefusal::TooLong;
        return;
    }
    readRun(dumps, f, true, plan.diskRun, plan.run);
    const auto covered = static_cast<std::int32_t>(f.skip + source.length);
    const std::int32_t firstPatch = plan.patchCount;
    for (std::int32_t i = 0; i < plan.run.units; ++i) {
        const std::int32_t start = i * kSectorSize;
        const std::int32_t from = std::max(start, f.skip);
        const std::int32_t to = std::min(start + kSectorSize, covered);
        if (from >= to) {
            continue;
        }
        const std::uint8_t* fileBytes = source.bytes + (from - f.skip);
        const SectorChange change = compareSector(fileBytes, plan.diskRun, start, plan.run.sectors[i].bytes, from, to);
        if (change.bytes == 0) {
            continue;
        }
        // Zeros after a hole are what a plain cut writes there, not an edit.
        if (i > plan.run.stop && change.fileZero) {
            if (out.keptSectors++ == 0) {
                out.hole = plan.run.at[plan.run.stop];
                out.firstKept = plan.run.at[i];
            }
            continue;
        }
        // A file unchanged goes in whatever the layout; an edit only where the
        // plan is the disk's, or its bytes might land in the wrong sectors.
        std::uint8_t status = d88::kStatusClean;
        const PutRefusal refusal =
            otherLayout ? PutRefusal::OtherLayout : sectorRefusal(image, plan.run.at[i], out.refusedBytes, status);
        if (refusal != PutRefusal::None) {
            out.refusal = refusal;
            out.refusedAt = plan.run.at[i];
            plan.patchCount = firstPatch;
            return;
        }
        std::uint8_t* data = plan.sectorData[plan.patchCount];
        std::memcpy(data, plan.diskRun + start, kSectorSize);
        std::memcpy(data + (from - start), fileBytes, static_cast<std::size_t>(to - from));
        const SectorAddress& a = plan.run.at[i];
        plan.patches[plan.patchCount++] =
            d88::RecordPatch{image.recordOffset(a.track, a.c, a.h, a.r, a.n), data, kSectorSize, status};
        out.changedBytes += change.bytes;
        ++out.changedSectors;
    }
    out.outcome = out.changedSectors > 0 ? PutOutcome::Changes : PutOutcome::Unchanged;
    out.refusal = PutRefusal::None;
}

}  // namespace

bool putRefused(const PutPlan& plan) {
    return std::any_of(std::begin(plan.files), std::end(plan.files),
                       [](const FilePut& f) { return f.outcome == PutOutcome::Refused; });
}

bool planPut(d88::D88Image& image, const PutSource (&sources)[kPlanFileCount], PutPlan& plan) {
    const std::int32_t errorsBefore = image.ioErrors().count;
    image.setSectorRange(kFirstSector, kLastSector);
    plan.patchCount = 0;
    if (!judgeLayout(image, plan.layout)) {
        return false;
    }
    DumpSet dumps;
    dumps.add(image, nullptr);
    const bool other = plan.layout.kind == LayoutKind::Other;
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        planFile(image, dumps, kPlan.files[k], sources[k], other, plan, plan.files[k]);
    }
    if (image.ioErrors().count != errorsBefore) {
        return false;
    }
    // The runs do not share a sector, but the disk may store them in any order.
    std::sort(plan.patches, plan.patches + plan.patchCount,
              [](const d88::RecordPatch& a, const d88::RecordPatch& b) { return a.recordOffset < b.recordOffset; });
    return true;
}

}  // namespace pralk
