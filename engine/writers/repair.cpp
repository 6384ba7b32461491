// SPDX-License-Identifier: MIT
#include "engine/writers/repair.h"

#include <algorithm>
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
    std::int32_t offset[kMaxRepairRecords + 1] = {};      // where its data starts in `data`
    std::int32_t bytes[kMaxRepairRecords + 1] = {};       // data bytes the file delivered
    std::int32_t occurrence[kMaxRepairRecords + 1] = {};  // earlier records of the same ID on the track
    bool repeated[kMaxRepairRecords + 1] = {};            // another record of the track has its ID
    std::vector<std::uint8_t> data;
};

// A record of the repaired track: an ID, which of its records of that ID it is
// on the track, and its density.
struct RecordKey {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
    std::int32_t occurrence;
    std::uint8_t density;
};

bool sameId(const d88::SectorRecord& a, const RecordKey& k) {
    return a.c == k.c && a.h == k.h && a.r == k.r && a.n == k.n;
}

// The record of dump track `t` that is key `k`, or -1.
std::int32_t findRecord(const DumpTrack& t, const RecordKey& k) {
    for (std::int32_t i = 0; i < t.count; ++i) {
        if (sameId(t.records[i], k) && t.occurrence[i] == k.occurrence && t.records[i].flags.density == k.density) {
            return i;
        }
    }
    return -1;
}

// Lists `track` of `image` with every record's data into `t`; false when it holds
// more records than a repair takes.
bool readTrack(d88::D88Image& image, std::int32_t track, DumpTrack& t) {
    t.count = image.listSectorRecords(track, t.records, kMaxRepairRecords + 1);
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
        t.count = image.readTrackRecords(track, t.records, t.bytes, t.count, t.data.data(), total);
    }
    for (std::int32_t i = 0; i < t.count; ++i) {
        t.occurrence[i] = 0;
        t.repeated[i] = false;
        for (std::int32_t j = 0; j < i; ++j) {
            const d88::SectorRecord& a = t.records[i];
            const d88::SectorRecord& b = t.records[j];
            if (a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n) {
                ++t.occurrence[i];
                t.repeated[i] = true;
                t.repeated[j] = true;
            }
        }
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

void count(RepairTotals& t, const RepairedSector& s) {
    ++t.sectors;
    switch (s.state) {
        case SectorState::Present:
        case SectorState::Deleted:
            ++t.clean;
            t.cleanFromLater += s.dump > 0 ? 1 : 0;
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
        case SectorState::Unsure:
        case SectorState::RecordedError:
        case SectorState::Repeated:
            ++(s.filled ? t.severalDumps : t.unsure);
            break;
    }
}

struct TrackSpan {
    std::size_t first = 0;
    std::int32_t count = 0;
};

}  // namespace

bool repairDisk(const DumpSet& dumps, d88::ByteSink sink, void* context, RepairResult& result) {
    result = RepairResult{};
    // Made here, not at start up: a run that repairs nothing never touches them.
    std::vector<DumpTrack> tracks(static_cast<std::size_t>(dumps.count()));
    static const PlanSectors plan = planSectors();
    // The plan's sectors count where no dump holds them, unless the first dump's
    // disk is laid out otherwise: then the plan is not this disk's.
    static LayoutVerdict layout;
    if (!judgeLayout(dumps.dump(0), layout)) {
        result.failure = RepairResult::Failure::ReadFailed;
        result.dump = 0;
        result.error = dumps.dump(0).ioErrors().lastErrno;
        return false;
    }
    const bool planApplies = layout.kind != LayoutKind::Other;
    std::vector<std::uint8_t> arena;
    std::vector<d88::DiskWriterRecord> records;
    std::vector<std::size_t> dataAt;  // each record's data in `arena`
    TrackSpan spans[d88::kTrackCount];
    SectorCopy copies[kMaxDumps];
    std::vector<RecordKey> keys;
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
        std::int32_t errorsBefore[kMaxDumps];
        dumps.ioErrorCounts(errorsBefore);
        std::int32_t firstHolder = kNoDump;
        for (std::int32_t k = 0; k < dumps.count(); ++k) {
            if (!readTrack(dumps.dump(k), track, tracks[static_cast<std::size_t>(k)])) {
                result.failure = RepairResult::Failure::TrackTooLong;
                result.dump = k;
                result.track = track;
                return false;
            }
            firstHolder = firstHolder == kNoDump && tracks[static_cast<std::size_t>(k)].count > 0 ? k : firstHolder;
        }
        const std::int32_t failed = dumps.failedDump(errorsBefore);
        if (failed != kNoDump) {
            result.failure = RepairResult::Failure::ReadFailed;
            result.dump = failed;
            result.error = dumps.dump(failed).ioErrors().lastErrno;
            return false;
        }
        // The first dump that holds the track gives its records and their order,
        // repeated IDs and all; later dumps add the records it lacks, in their
        // order, and a repeat of theirs is not kept.
        keys.clear();
        for (std::int32_t k = firstHolder; k != kNoDump && k < dumps.count(); ++k) {
            const DumpTrack& t = tracks[static_cast<std::size_t>(k)];
            for (std::int32_t i = 0; i < t.count; ++i) {
                const d88::SectorRecord& rec = t.records[i];
                const RecordKey key{rec.c, rec.h, rec.r, rec.n, t.occurrence[i], rec.flags.density};
                bool known = false;
                for (const RecordKey& other : keys) {
                    known = known ||
                            (sameId(rec, other) && other.occurrence == key.occurrence && other.density == key.density);
                }
                if (!known && (k == firstHolder || key.occurrence == 0)) {
                    keys.push_back(key);
                }
            }
        }
        spans[track].first = records.size();
        spans[track].count = static_cast<std::int32_t>(keys.size());
        std::uint32_t planLeft = planApplies ? plan.mask[track] : 0;
        for (const RecordKey& key : keys) {
            std::int32_t longest = 0;
            std::int32_t origin = kNoDump;  // the first dump that holds the record
            for (std::int32_t k = 0; k < dumps.count(); ++k) {
                const DumpTrack& t = tracks[static_cast<std::size_t>(k)];
                const std::int32_t i = findRecord(t, key);
                copies[k] = SectorCopy{};
                if (i < 0) {
                    continue;
                }
                origin = origin == kNoDump ? k : origin;
                copies[k].data = t.data.data() + t.offset[i];
                copies[k].bytes = t.bytes[i];
                copies[k].found.found = true;
                copies[k].found.repeated = t.repeated[i];
                copies[k].found.flags = t.records[i].flags;
                longest = t.bytes[i] > longest ? t.bytes[i] : longest;
            }
            const std::size_t at = arena.size();
            arena.resize(at + static_cast<std::size_t>(longest));
            const MergedCopy merged =
                mergeCopies(copies, dumps.count(), wholeLength(key.n), arena.data() + at, longest);
            arena.resize(at + static_cast<std::size_t>(merged.read.bytes));
            const std::int32_t flagsDump = merged.flagsDump != kNoDump ? merged.flagsDump : origin;
            const d88::RecordFlags flags = copies[flagsDump].found.flags;
            RepairedSector s;
            s.track = track;
            s.c = key.c;
            s.h = key.h;
            s.r = key.r;
            s.n = key.n;
            s.state = merged.read.state;
            s.filled = merged.filled;
            s.dump = merged.read.dump;
            s.otherDump = merged.read.otherDump;
            d88::DiskWriterRecord rec;
            rec.c = key.c;
            rec.h = key.h;
            rec.r = key.r;
            rec.n = key.n;
            rec.density = key.density;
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
            if (key.c == track / 2 && key.h == track % 2 && key.n == kSizeCode && key.r < 32) {
                planLeft &= ~(1u << key.r);
            }
            records.push_back(rec);
            dataAt.push_back(at);
            result.sectors.push_back(s);
            count(result.totals, s);
            result.totals.severalClean += merged.cleanCopies >= 2 ? 1 : 0;
        }
        // The plan's sectors that no dump holds: not on the disk, but missing.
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
            count(result.totals, s);
        }
    }
    d88::DiskWriterTrack written[d88::kTrackCount];
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].data = arena.data() + dataAt[i];
    }
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        written[t].records = records.data() + spans[t].first;
        written[t].count = spans[t].count;
    }
    d88::DiskWriter writer(sink, context);
    result.diskSize = writer.diskSize(written);
    if (result.diskSize < 0) {
        result.failure = RepairResult::Failure::TooLarge;
        return false;
    }
    if (sink == nullptr) {
        return true;
    }
    d88::D88Image& first = dumps.dump(0);
    d88::DiskWriterHeader header;
    header.name = first.diskName();
    header.writeProtected = first.writeProtected();
    header.mediaType = static_cast<std::uint8_t>(first.mediaType() & 0xFF);
    if (!writer.write(header, written)) {
        result.failure = writer.fault() == d88::DiskWriter::Fault::Sink ? RepairResult::Failure::Sink
                                                                        : RepairResult::Failure::TooLarge;
        return false;
    }
    return true;
}

namespace {

// A sector's state in the check's words.
const char* stateWords(const RepairedSector& s) {
    switch (s.state) {
        case SectorState::Present:
            return "present";
        case SectorState::Deleted:
            return "deleted-data mark";
        case SectorState::Missing:
            return s.written ? "missing (no bytes in any dump)" : "missing";
        case SectorState::Short:
            return "short";
        case SectorState::RecordedError:
            return s.filled ? "from several dumps" : "recorded with an error";
        case SectorState::Repeated:
            return s.filled ? "from several dumps" : "repeated ID";
        case SectorState::Voted:
            return "voted";
        case SectorState::Contested:
            return "contested";
        case SectorState::Unsure:
            return s.filled ? "from several dumps" : "no clean copy";
    }
    return "";
}

// Whether b would be said as a: the same C, H and N, and the same words.
bool sameSaying(const RepairedSector& b, const RepairedSector& a) {
    return b.c == a.c && b.h == a.h && b.n == a.n && std::strcmp(stateWords(b), stateWords(a)) == 0 &&
           (a.state != SectorState::Contested || (b.dump == a.dump && b.otherDump == a.otherDump));
}

void addf(std::string& out, const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    out += text;
}

}  // namespace

std::string repairAccount(const RepairResult& result, const char* prefix) {
    std::string out;
    const std::vector<RepairedSector>& all = result.sectors;
    for (std::size_t first = 0; first < all.size();) {
        std::size_t end = first;
        std::int32_t clean = 0;
        while (end < all.size() && all[end].track == all[first].track) {
            clean += isClean(all[end].state) ? 1 : 0;
            ++end;
        }
        const auto total = static_cast<std::int32_t>(end - first);
        if (clean < total) {
            out += prefix;
            addf(out, "track %d: ", all[first].track);
            // The sectors that are not clean in the order of their IDs, so that
            // those numbered in a row and said alike become one range.
            std::vector<const RepairedSector*> said;
            for (std::size_t i = first; i < end; ++i) {
                if (!isClean(all[i].state)) {
                    said.push_back(&all[i]);
                }
            }
            std::stable_sort(said.begin(), said.end(), [](const RepairedSector* a, const RepairedSector* b) {
                return a->c != b->c   ? a->c < b->c
                       : a->h != b->h ? a->h < b->h
                       : a->n != b->n ? a->n < b->n
                                      : a->r < b->r;
            });
            const char* sep = "";
            for (std::size_t i = 0; i < said.size(); ++i) {
                const RepairedSector& s = *said[i];
                std::size_t last = i;
                while (last + 1 < said.size() && sameSaying(*said[last + 1], s) &&
                       said[last + 1]->r == said[last]->r + 1) {
                    ++last;
                }
                out += sep;
                if (last > i) {
                    addf(out, "%d/%d/%d-%d", s.c, s.h, s.r, said[last]->r);
                    addf(out, "/%d ", s.n);
                } else {
                    addf(out, "%d/%d/%d/%d ", s.c, s.h, s.r, s.n);
                }
                out += stateWords(s);
                if (s.state == SectorState::Contested) {
                    out += " (dumps ";
                    out += dumpMark(s.dump);
                    out += " and ";
                    out += dumpMark(s.otherDump);
                    out += ", ";
                    out += dumpMark(s.dump);
                    out += " taken)";
                }
                sep = ", ";
                i = last;
            }
            addf(out, "; %d of %d clean\n", clean, total);
        }
        first = end;
    }
    const RepairTotals& t = result.totals;
    out += prefix;
    addf(out, "%d sectors: %d clean", t.sectors, t.clean);
    if (t.cleanFromLater > 0) {
        addf(out, " (%d from later dumps)", t.cleanFromLater);
    }
    addf(out, ", %d contested, %d voted", t.contested, t.voted);
    addf(out, ", %d from several dumps, %d unsure", t.severalDumps, t.unsure);
    addf(out, ", %d short, %d missing\n", t.shortSectors, t.missing);
    return out;
}

}  // namespace pralk
