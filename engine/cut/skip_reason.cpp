// SPDX-License-Identifier: MIT
#include "engine/cut/skip_reason.h"

#include "d88/d88_format.h"

namespace pralk {

namespace {

// Whether some dump holds a record of any ID on `track`.
bool trackInSomeDump(const DumpSet& dumps, std::int32_t track) {
    d88::SectorRecord record;
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        if (dumps.dump(k).listSectorRecords(track, &record, 1) > 0) {
            return true;
        }
    }
    return false;
}

// Whether the selected disk's table places `track` inside the disk but where the
// file has ended: an image cut short, not a broken entry.
bool fileEndsBeforeTrack(const d88::D88Image& dump, std::int32_t track) {
    const std::int32_t disk = dump.selectedDisk();
    const std::int32_t entry = dump.trackTableEntry(track);
    const std::int64_t size = dump.fileSize();
    if (disk < 0 || entry <= 0 || size < 0) {
        return false;
    }
    // Disk k begins where disk k - 1 ends.
    const std::int64_t start = disk == 0 ? 0 : dump.diskEnd(disk - 1);
    const std::int64_t at = start + entry;
    return at <= dump.diskEnd(disk) && at + d88::kSectorHeaderSize > size;
}

}  // namespace

void judgeSkip(const DumpSet& dumps, const PlanFile& f, const RunRead& run, bool salvage, std::uint8_t* scratch,
               RunRead& salvaged, SkipReason& out, std::int32_t& recoverable) {
    out = SkipReason{};
    out.merged = dumps.count() > 1;
    recoverable = 0;
    if (salvage) {
        // Past every hole, and still nothing: no sector of the run is there.
        out.cause = SkipCause::NoSectorOfRun;
        out.sectors = (f.skip + f.length) / kSectorSize;
        out.first = sectorOfRun(f, 0);
        out.last = sectorOfRun(f, out.sectors - 1);
        return;
    }
    const SectorAddress& a = run.at[run.stop];
    const SectorRead& s = run.sectors[run.stop];
    out.first = a;
    if (s.state == SectorState::Short) {
        out.cause = SkipCause::FirstShort;
        out.bytes = s.bytes;
    } else if (!trackInSomeDump(dumps, a.track)) {
        std::int32_t cutOff = 0;
        std::int32_t firstCutOff = kNoDump;
        for (std::int32_t k = 0; k < dumps.count(); ++k) {
            if (fileEndsBeforeTrack(dumps.dump(k), a.track)) {
                firstCutOff = cutOff++ == 0 ? k : firstCutOff;
            }
        }
        if (cutOff == dumps.count()) {
            out.cause = SkipCause::FilesEnd;
        } else if (cutOff > 0) {
            // Some dumps lack the track, others end before it: each is said so.
            out.cause = SkipCause::SomeFilesEnd;
            out.endedPath = dumps.path(firstCutOff);
        } else {
            out.cause = SkipCause::TrackAbsent;
        }
    } else {
        out.cause = SkipCause::FirstMissing;
    }
    // --salvage is the way out only when later sectors of the run are there.
    // As --salvage reads, past a record whose count ends the track too soon.
    DumpSet rescue = dumps;
    rescue.setWalkRule(d88::WalkRule::Rescue);
    readRun(rescue, f, true, scratch, salvaged);
    const std::int32_t firstBytes = fileBytesRead(s.bytes, f.skip);
    recoverable = salvaged.held > firstBytes ? salvaged.held : 0;
}

bool noTrackInAnyDump(const DumpSet& dumps) {
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
            if (dumps.dump(k).trackTableEntry(t) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace pralk
