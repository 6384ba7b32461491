// SPDX-License-Identifier: MIT
#include "engine/writers/repair.h"

#include "d88/filler.h"
#include "d88/imd_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88/d88_format.h"
#include "engine/plan/layout.h"
#include "engine/plan/run_read.h"

namespace pralk {

namespace {

// One dump's listing of the track being repaired, with the data of every record.
struct DumpTrack {
    std::int32_t count = 0;
    d88::SectorRecord records[kMaxRepairRecords + 1];
    RecordIdentity ids[kMaxRepairRecords + 1];
    std::int32_t offset[kMaxRepairRecords + 1] = {};  // where its data starts in `data`
    std::int32_t bytes[kMaxRepairRecords + 1] = {};   // data bytes the file delivered
    bool repeated[kMaxRepairRecords + 1] = {};        // another record of the track has its ID
    std::int64_t length = 0;                          // the track's bytes, record headers included
    bool countWrong = false;                          // a read by ID walks other records
    d88::SectorRecord byId[kMaxRepairRecords + 1];    // the records a read by ID walks
    std::vector<std::uint8_t> data;
};

// Lists `track` of `image` with every record's data into `t`, by the rescue's
// walk: every record before the next track, whatever the count fields say. False
// when it holds more records than a repair takes.
bool readTrack(d88::D88Image& image, std::int32_t track, DumpTrack& t) {
    constexpr d88::WalkRule kRescue = d88::WalkRule::Rescue;
    t.count = image.listSectorRecords(track, t.records, kMaxRepairRecords + 1, kRescue);
    if (t.count > kMaxRepairRecords) {
        return false;
    }
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < t.count; ++i) {
        t.offset[i] = static_cast<std::int32_t>(total);
        total += t.records[i].flags.dataLength;
    }
    t.data.resize(static_cast<std::size_t>(total));
    // The data in a second walk of the same records, which reads on through the
    // reader's window rather than walking the track again for each record.
    // A walk that ends sooner has met a failing read, which the caller tells.
    if (t.count > 0) {
        t.count = image.readTrackRecords(track, t.records, t.bytes, t.count, t.data.data(), total, kRescue);
    }
    // A count field that ends the track elsewhere makes the read by ID walk
    // other records than these; the repaired track's counts are right.
    t.countWrong = image.listSectorRecords(track, t.byId, kMaxRepairRecords + 1, d88::WalkRule::ById) != t.count;
    identifyRecords(t.records, t.count, t.ids, t.repeated);
    t.length = 0;
    for (std::int32_t i = 0; i < t.count; ++i) {
        t.length += d88::kSectorHeaderSize + t.bytes[i];
    }
    return true;
}

// The bytes a sector of size code n holds in full, as far as a record's length
// field can hold them.
std::int32_t wholeLength(std::uint8_t n) { return n >= 9 ? d88::kMaxDataLength : (128 << n); }

// The sector numbers the plan's runs read on each track, a bit for each; their
// IDs are the track's own C and H and the plan's size code.
static_assert(kLastSector < 32, "a track's sector numbers fit a mask");
struct PlanSectors {
    std::uint32_t mask[d88::kTrackCount] = {};
};

PlanSectors planSectors() {
    PlanSectors out;
    for (const PlanFile& f : kPlan.files) {
        const std::int32_t units = (f.skip + f.length) / kSectorSize;
        for (std::int32_t i = 0; i < units; ++i) {
            const SectorAddress a = sectorOfRun(f, i);
            if (a.track >= 0 && a.track < d88::kTrackCount) {
                out.mask[a.track] |= 1u << a.r;
            }
        }
    }
    return out;
}

// `first` is the run's number of the disk's first dump: "later" counts from the
// dump the disk's header and order come from, not from the run's first.
void count(RepairTotals& t, const RepairedSector& s, std::int32_t first) {
    ++t.sectors;
    switch (s.state) {
        case SectorState::Present:
        case SectorState::Deleted:
            ++t.clean;
            t.cleanFromLater += s.dump > first ? 1 : 0;
            break;
        case SectorState::Contested:
            ++t.contested;
            break;
        case SectorState::Voted:
            ++t.voted;
            break;
        case SectorState::Short:
            ++t.shortSectors;
            break;
        case SectorState::Missing:
            ++t.missing;
            break;
        case SectorState::Repeated:
            ++t.repeated;
            break;
        case SectorState::Unsure:
        case SectorState::RecordedError:
            ++t.unsure;
            break;
    }
}

// What a repair works with: the dumps' copies of the track in hand, and the
// disk built so far.
struct RepairWork {
    const DumpSet& dumps;
    const std::int32_t* runIndex;
    std::vector<DumpTrack> tracks;
    std::vector<std::uint8_t> arena;
    std::vector<d88::DiskWriterRecord> records;
    std::vector<std::size_t> dataAt;  // each record's data in `arena`
    std::int32_t first[d88::kTrackCount] = {};
    std::int32_t count[d88::kTrackCount] = {};

    std::int32_t run(std::int32_t k) const { return k == kNoDump || runIndex == nullptr ? k : runIndex[k]; }
    DumpTrack& track(std::int32_t k) { return tracks[static_cast<std::size_t>(k)]; }
};

// Step 1: every dump's copy of `track`. False, with the failure in `result`,
// when a dump's copy cannot be read or is longer than a repair takes.
bool readTracks(RepairWork& w, std::int32_t track, RepairResult& result) {
    std::int32_t errorsBefore[kMaxDumps];
    w.dumps.ioErrorCounts(errorsBefore);
    for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
        if (!readTrack(w.dumps.dump(k), track, w.track(k))) {
            result.failure = RepairResult::Failure::TrackTooLong;
            result.dump = w.run(k);
            result.track = track;
            return false;
        }
    }
    const std::int32_t failed = w.dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        result.failure = RepairResult::Failure::ReadFailed;
        result.dump = w.run(failed);
        result.error = w.dumps.dump(failed).ioErrors().lastErrno;
        return false;
    }
    for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
        if (w.track(k).countWrong) {
            result.countMended.push_back(track);
            break;
        }
    }
    return true;
}

// Step 2: the records of the repaired track, each once by its identity: the
// first dump that holds the track gives its records and their order, repeated
// IDs and all; later dumps add the records it lacks, in their order.
void collectRecords(RepairWork& w, std::vector<RecordIdentity>& keys) {
    keys.clear();
    for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
        const DumpTrack& t = w.track(k);
        for (std::int32_t i = 0; i < t.count; ++i) {
            if (findIdentity(keys.data(), static_cast<std::int32_t>(keys.size()), t.ids[i]) < 0) {
                keys.push_back(t.ids[i]);
            }
        }
    }
}

// One settled record of the track in hand, before it joins the disk.
struct SettledRecord {
    RecordIdentity id;
    d88::DiskWriterRecord record;
    std::size_t at = 0;  // its data in the arena
    RepairedSector sector;
    bool severalClean = false;
};

// Step 3: one record from its copies by the merge's rules; its data goes to the
// end of the arena. It takes the chosen copy's density and deleted mark.
SettledRecord settleRecord(RepairWork& w, std::int32_t track, const RecordIdentity& id) {
    SectorCopy copies[kMaxDumps];
    std::int32_t longest = 0;
    std::int32_t origin = kNoDump;  // the first dump that holds the record
    for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
        const DumpTrack& t = w.track(k);
        const std::int32_t i = findIdentity(t.ids, t.count, id);
        if (i < 0) {
            continue;
        }
        origin = origin == kNoDump ? k : origin;
        copies[k].data = t.data.data() + t.offset[i];
        // The dump's filler is no copy: the dumping tool's bytes, not the disk's.
        copies[k].bytes = d88::isFillerSector(copies[k].data, t.bytes[i]) ? 0 : t.bytes[i];
        copies[k].found.found = true;
        copies[k].found.repeated = t.repeated[i];
        copies[k].found.flags = t.records[i].flags;
        longest = std::max(longest, t.bytes[i]);
    }
    SettledRecord out;
    out.id = id;
    out.at = w.arena.size();
    w.arena.resize(out.at + static_cast<std::size_t>(longest));
    const MergedCopy merged = mergeCopies(copies, w.dumps.count(), wholeLength(id.n), w.arena.data() + out.at, longest);
    w.arena.resize(out.at + static_cast<std::size_t>(merged.read.bytes));
    const std::int32_t flagsDump = merged.flagsDump != kNoDump ? merged.flagsDump : origin;
    const d88::RecordFlags flags = copies[flagsDump].found.flags;
    RepairedSector& s = out.sector;
    s.track = track;
    s.c = id.c;
    s.h = id.h;
    s.r = id.r;
    s.n = id.n;
    s.state = merged.read.state;
    s.filled = merged.filled;
    s.copies = merged.read.copies;
    s.dump = w.run(merged.read.dump);
    s.otherDump = w.run(merged.read.otherDump);
    if (merged.filled) {
        // The first dump after the taken one that holds more of it.
        for (std::int32_t k = merged.read.dump + 1; k < w.dumps.count() && s.otherDump == kNoDump; ++k) {
            s.otherDump = copies[k].bytes > copies[merged.read.dump].bytes ? w.run(k) : kNoDump;
        }
    }
    d88::DiskWriterRecord& rec = out.record;
    rec.c = id.c;
    rec.h = id.h;
    rec.r = id.r;
    rec.n = id.n;
    rec.density = flags.density;
    rec.deleted = flags.deleted;
    rec.status = flags.status;
    rec.length = merged.read.bytes;
    // Clean only where a clean copy won; a copy whose status says clean
    // although it is short or repeated is not known good.
    if (!isClean(s.state) && s.state != SectorState::Contested && !flags.readWithError()) {
        rec.deleted = flags.isDeleted() ? d88::kDeletedData : flags.deleted;
        rec.status = d88::kStatusDataCrc;
    }
    s.status = rec.status;
    out.severalClean = merged.cleanCopies >= 2;
    return out;
}

// Step 4: a track no longer than the longest copy of it in any dump. Where the
// records are longer together, the repeats of an ID (never its first record) that
// some dump holding the track lacks are left out.
void fitTrack(RepairWork& w, std::int32_t track, std::vector<SettledRecord>& settled, RepairResult& result) {
    std::int64_t longest = 0;
    for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
        longest = std::max(longest, w.track(k).length);
    }
    std::int64_t length = 0;
    for (const SettledRecord& s : settled) {
        length += d88::kSectorHeaderSize + s.record.length;
    }
    if (length <= longest) {
        return;
    }
    const auto everyHolder = [&](const RecordIdentity& id) {
        for (std::int32_t k = 0; k < w.dumps.count(); ++k) {
            const DumpTrack& t = w.track(k);
            if (t.count > 0 && findIdentity(t.ids, t.count, id) < 0) {
                return false;
            }
        }
        return true;
    };
    std::size_t kept = 0;
    for (SettledRecord& s : settled) {
        if (s.id.occurrence > 0 && !everyHolder(s.id)) {
            result.leftOut.push_back(LeftOutRecord{track, s.id});
            continue;
        }
        settled[kept++] = s;
    }
    settled.resize(kept);
}

// Step 5: the plan's sectors of `track` that no record of it holds: not on the
// disk, but missing.
void addUnheld(std::int32_t track, std::uint32_t planLeft, RepairResult& result) {
    for (std::int32_t r = 0; r < 32; ++r) {
        if ((planLeft & (1u << r)) == 0) {
            continue;
        }
        RepairedSector s;
        s.track = track;
        s.c = static_cast<std::uint8_t>(track / 2);
        s.h = static_cast<std::uint8_t>(track % 2);
        s.r = static_cast<std::uint8_t>(r);
        s.n = kSizeCode;
        s.written = false;
        result.sectors.push_back(s);
        count(result.totals, s, kNoDump);
    }
}

// The settled records of `track` join the disk; returns the plan's sectors of
// the track they do not hold.
std::uint32_t keepTrack(RepairWork& w, std::int32_t track, const std::vector<SettledRecord>& settled,
                        std::uint32_t planLeft, RepairResult& result) {
    w.first[track] = static_cast<std::int32_t>(w.records.size());
    w.count[track] = static_cast<std::int32_t>(settled.size());
    for (const SettledRecord& s : settled) {
        const RecordIdentity& id = s.id;
        if (id.c == track / 2 && id.h == track % 2 && id.n == kSizeCode && id.r < 32) {
            planLeft &= ~(1u << id.r);
        }
        w.records.push_back(s.record);
        w.dataAt.push_back(s.at);
        result.sectors.push_back(s.sector);
        count(result.totals, s.sector, w.run(0));
        result.totals.severalClean += s.severalClean ? 1 : 0;
    }
    return planLeft;
}

// Step 6: the disk through the sink, its header the first dump's; or, with no
// sink, only its size.
bool writeDisk(RepairWork& w, d88::ByteSink sink, void* context, const ImdOutput* imd, RepairResult& result) {
    d88::DiskWriterTrack written[d88::kTrackCount];
    for (std::size_t i = 0; i < w.records.size(); ++i) {
        w.records[i].data = w.arena.data() + w.dataAt[i];
    }
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        written[t].records = w.records.data() + w.first[t];
        written[t].count = w.count[t];
    }
    d88::DiskWriter writer(sink, context);
    result.diskSize = writer.diskSize(written);
    if (result.diskSize < 0) {
        result.failure = RepairResult::Failure::TooLarge;
        return false;
    }
    d88::ImdWriter imdWriter(sink, context);
    if (imd != nullptr && !imdWriter.check(written)) {
        result.failure = RepairResult::Failure::NotImd;
        result.track = imdWriter.faultTrack();
        result.imdFault = d88::imdFaultText(imdWriter.fault());
        return false;
    }
    if (sink == nullptr) {
        return true;
    }
    d88::D88Image& first = w.dumps.dump(0);
    d88::DiskWriterHeader header;
    header.name = first.diskName();
    header.writeProtected = first.writeProtected();
    header.mediaType = static_cast<std::uint8_t>(first.mediaType() & 0xFF);
    if (imd != nullptr) {
        d88::ImdWriterHeader imdHeader;
        imdHeader.comment = imd->comment;
        imdHeader.time = imd->time;
        imdHeader.mediaType = header.mediaType;
        if (!imdWriter.write(imdHeader, written)) {
            result.failure = RepairResult::Failure::Sink;
            return false;
        }
        return true;
    }
    if (!writer.write(header, written)) {
        result.failure = writer.fault() == d88::DiskWriter::Fault::Sink ? RepairResult::Failure::Sink
                                                                        : RepairResult::Failure::TooLarge;
        return false;
    }
    return true;
}

}  // namespace

bool repairDisk(const DumpSet& dumps, d88::ByteSink sink, void* context, RepairResult& result,
                const std::int32_t* runIndex, const ImdOutput* imd) {
    const std::int32_t disk = dumps.dump(0).selectedDisk();
    result = RepairResult{};
    result.disk = disk;
    RepairWork w{dumps, runIndex, std::vector<DumpTrack>(static_cast<std::size_t>(dumps.count())), {}, {}, {}, {}, {}};
    static const PlanSectors plan = planSectors();
    // The plan's sectors count where no dump holds them, unless the first dump's
    // disk is laid out otherwise: then the plan is not this disk's.
    static LayoutVerdict layout;
    if (!judgeLayout(dumps.dump(0), layout)) {
        result.failure = RepairResult::Failure::ReadFailed;
        result.dump = w.run(0);
        result.error = dumps.dump(0).ioErrors().lastErrno;
        return false;
    }
    const bool planApplies = layout.kind != LayoutKind::Other;
    std::vector<RecordIdentity> keys;
    std::vector<SettledRecord> settled;
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
        if (!readTracks(w, track, result)) {
            return false;
        }
        collectRecords(w, keys);
        settled.clear();
        for (const RecordIdentity& id : keys) {
            settled.push_back(settleRecord(w, track, id));
        }
        fitTrack(w, track, settled, result);
        const std::uint32_t planLeft = keepTrack(w, track, settled, planApplies ? plan.mask[track] : 0, result);
        addUnheld(track, planLeft, result);
    }
    return writeDisk(w, sink, context, imd, result);
}

bool ImageRepair::allClean() const {
    return std::all_of(disks.begin(), disks.end(), [](const RepairResult& d) {
        return d.failure == RepairResult::Failure::None && d.totals.allClean();
    });
}

bool repairImage(const DumpSet& dumps, bool everyDisk, d88::ByteSink sink, void* context, ImageRepair& result,
                 const ImdOutput* imd) {
    result = ImageRepair{};
    result.everyDisk = everyDisk;
    std::int32_t disks = 0;
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        result.diskCount[k] = dumps.dump(k).diskCount();
        disks = std::max(disks, result.diskCount[k]);
    }
    if (!everyDisk || (imd != nullptr && disks == 1)) {
        result.disks.emplace_back();
        return repairDisk(dumps, sink, context, result.disks.back(), nullptr, imd);
    }
    if (imd != nullptr) {
        result.disks.emplace_back();
        result.disks.back().failure = RepairResult::Failure::NotImd;
        result.disks.back().imdFault = "an IMD image holds one disk, and the dumps hold more (-d N picks one)";
        return false;
    }
    for (std::int32_t disk = 0; disk < disks; ++disk) {
        DumpSet holders;
        std::int32_t runIndex[kMaxDumps];
        result.disks.emplace_back();
        RepairResult& r = result.disks.back();
        for (std::int32_t k = 0; k < dumps.count(); ++k) {
            if (result.diskCount[k] <= disk) {
                continue;
            }
            d88::D88Image& dump = dumps.dump(k);
            if (!dump.selectDisk(disk)) {
                // A disk the scan found whose header no longer reads in full.
                r.failure = RepairResult::Failure::ReadFailed;
                r.disk = disk;
                r.dump = k;
                r.error = dump.ioErrors().count != 0 ? dump.ioErrors().lastErrno : EIO;
                return false;
            }
            runIndex[holders.count()] = k;
            holders.add(dump, dumps.path(k));
        }
        if (!repairDisk(holders, sink, context, r, runIndex, nullptr)) {
            return false;
        }
    }
    return true;
}
}  // namespace pralk
