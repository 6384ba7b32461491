// SPDX-License-Identifier: MIT
#include "engine/render/repair_json.h"

#include <cstring>
#include <vector>

#include "engine/render/json_text.h"
#include "engine/render/repair_account.h"

namespace pralk {

namespace {

// Writes a repair's result through a JsonWriter: the run and its dumps, the settled disks, the
// totals over them, then the failure. A disk that failed is the last in the result; it is kept out
// of the disks and the totals and told under "failure" instead. Keys are written even where they
// do not apply, with null as the value, so objects of a kind have the same shape. Some helpers
// write a whole object and others only add keys to the one their caller has open, so the calls
// must keep their order.
void writeDumpOrNull(const DumpSet& dumps, std::int32_t k, JsonWriter& json) {
    if (k == kNoDump) {
        json.null();
    } else {
        json.string(dumps.path(k));
    }
}

// Adds four keys to the object the caller has open and neither begins nor ends one. Sectors and
// left-out records both use it, which keeps their IDs alike.
void writeId(std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n, JsonWriter& json) {
    json.key("c");
    json.number(c);
    json.key("h");
    json.number(h);
    json.key("r");
    json.number(r);
    json.key("n");
    json.number(n);
}

void writeSector(const RepairedSector& s, const DumpSet& dumps, JsonWriter& json) {
    json.beginObject();
    writeId(s.c, s.h, s.r, s.n, json);
    json.key("state");
    json.string(repairStateWord(s));
    json.key("from");
    writeDumpOrNull(dumps, s.dump, json);
    json.key("filled_from");
    // otherDump serves two keys: a filled sector names it here, a contested one under
    // "contested_with". The key that does not apply is null.
    writeDumpOrNull(dumps, s.filled ? s.otherDump : kNoDump, json);
    json.key("contested_with");
    writeDumpOrNull(dumps, s.state == SectorState::Contested ? s.otherDump : kNoDump, json);
    json.key("copies");
    json.number(s.copies);
    json.key("written");
    json.boolean(s.written);
    json.key("status");
    // Null keeps a sector that was not written apart from one written with status 0.
    if (s.written) {
        json.number(s.status);
    } else {
        json.null();
    }
    json.endObject();
}

// The tracks of which a sector is not clean, each with those sectors in the
// order written.
void writeTracks(const RepairResult& disk, const DumpSet& dumps, JsonWriter& json) {
    json.key("tracks");
    json.beginArray();
    const std::vector<RepairedSector>& all = disk.sectors;
    // Each pass takes one run of sectors with the same track, so the sectors of a track must be
    // adjacent; a track split in two would appear twice.
    for (std::size_t first = 0; first < all.size();) {
        std::size_t end = first;
        std::int32_t clean = 0;
        // The clean sectors are counted while the end of the run is sought. The first test
        // compares a sector with itself, so the run is never empty.
        for (; end < all.size() && all[end].track == all[first].track; ++end) {
            clean += isClean(all[end].state) ? 1 : 0;
        }
        const auto count = static_cast<std::int32_t>(end - first);
        // A track of 16 sectors with 15 clean gives count 16, clean 15 and one entry in "sectors".
        // A track that is all clean gives nothing, so a clean disk has an empty array.
        if (clean < count) {
            json.beginObject();
            json.key("track");
            json.number(all[first].track);
            json.key("count");
            json.number(count);
            json.key("clean");
            json.number(clean);
            json.key("sectors");
            json.beginArray();
            for (std::size_t i = first; i < end; ++i) {
                if (!isClean(all[i].state)) {
                    writeSector(all[i], dumps, json);
                }
            }
            json.endArray();
            json.endObject();
        }
        first = end;
    }
    json.endArray();
}

// Adds the key together with its object, so the caller must have an object open. It serves a
// single disk and the sum over the disks alike.
void writeTotals(const RepairTotals& t, JsonWriter& json) {
    json.key("totals");
    json.beginObject();
    json.key("sectors");
    json.number(t.sectors);
    json.key("clean");
    json.number(t.clean);
    json.key("clean_from_later");
    json.number(t.cleanFromLater);
    json.key("contested");
    json.number(t.contested);
    json.key("voted");
    json.number(t.voted);
    json.key("unsure");
    json.number(t.unsure);
    json.key("repeated_id");
    json.number(t.repeated);
    json.key("short");
    json.number(t.shortSectors);
    json.key("missing");
    json.number(t.missing);
    json.endObject();
}

// Whether dump k of the run is one of those disk `disk` was repaired from.
bool holds(const ImageRepair& result, std::int32_t k, std::int32_t disk) {
    // Disks count from 0, so a dump of 2 disks holds disks 0 and 1 but not 2. When the repair is
    // not of every disk, each dump counts as a source and its disk count is not looked at.
    return !result.everyDisk || result.diskCount[k] > disk;
}

void writeDisk(const ImageRepair& result, const RepairResult& disk, const DumpSet& dumps, JsonWriter& json) {
    json.beginObject();
    json.key("disk");
    json.number(disk.disk);
    json.key("dumps");
    json.beginArray();
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        if (holds(result, k, disk.disk)) {
            json.string(dumps.path(k));
        }
    }
    json.endArray();
    json.key("disk_size");
    json.number(disk.diskSize);
    // Speaks for this disk alone; the key of the same name in the outer object speaks for the
    // whole repair.
    json.key("clean");
    json.boolean(disk.totals.allClean());
    writeTracks(disk, dumps, json);
    json.key("count_mended");
    json.beginArray();
    // An empty list still gives an array and not null, here and for "left_out".
    for (const std::int32_t track : disk.countMended) {
        json.number(track);
    }
    json.endArray();
    json.key("left_out");
    json.beginArray();
    for (const LeftOutRecord& r : disk.leftOut) {
        json.beginObject();
        json.key("track");
        json.number(r.track);
        writeId(r.id.c, r.id.h, r.id.r, r.id.n, json);
        json.endObject();
    }
    json.endArray();
    writeTotals(disk.totals, json);
    json.endObject();
}

// Sink has a word here, although the text form leaves that failure to the sink's owner. None gives
// nullptr, which writeFailure does not meet, as it is handed only a disk that failed, or nullptr.
const char* failureWord(RepairResult::Failure failure) {
    switch (failure) {
        case RepairResult::Failure::None:
            break;
        case RepairResult::Failure::ReadFailed:
            return "cannot-read";
        case RepairResult::Failure::TrackTooLong:
            return "track-too-long";
        case RepairResult::Failure::TooLarge:
            return "too-large";
        case RepairResult::Failure::Sink:
            return "cannot-write";
        case RepairResult::Failure::NotImd:
            return "not-imd";
    }
    return nullptr;
}

void writeFailure(const RepairResult* failed, const DumpSet& dumps, JsonWriter& json) {
    // The key goes out before the test, so it is there with null when nothing failed.
    json.key("failure");
    if (failed == nullptr) {
        json.null();
        return;
    }
    const RepairResult& r = *failed;
    json.beginObject();
    json.key("disk");
    json.number(r.disk);
    json.key("reason");
    json.string(failureWord(r.failure));
    json.key("dump");
    writeDumpOrNull(dumps, r.dump, json);
    json.key("track");
    // A negative track stands for a failure tied to no track.
    if (r.track >= 0) {
        json.number(r.track);
    } else {
        json.null();
    }
    json.key("detail");
    // Only two failures have a detail: the system's message for a failed read and the fault text
    // for a disk with no IMD form. The others give null.
    if (r.failure == RepairResult::Failure::ReadFailed) {
        json.string(std::strerror(r.error));
    } else {
        json.stringOrNull(r.failure == RepairResult::Failure::NotImd ? r.imdFault : nullptr);
    }
    json.endObject();
}

}  // namespace

void writeRepairJson(const ImageRepair& result, const DumpSet& dumps, const char* out, bool imd, JsonWriter& json) {
    // A repair that stopped stopped at its last disk, which is not settled.
    const RepairResult* failed = !result.disks.empty() && result.disks.back().failure != RepairResult::Failure::None
                                     ? &result.disks.back()
                                     : nullptr;
    json.beginObject();
    json.key("schema");
    json.number(kRepairJsonSchema);
    json.key("kind");
    json.string("repair");
    json.key("out");
    json.string(out);
    json.key("format");
    json.string(imd ? "imd" : "d88");
    json.key("every_disk");
    json.boolean(result.everyDisk);
    json.key("clean");
    json.boolean(result.allClean());
    json.key("dumps");
    json.beginArray();
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        json.beginObject();
        json.key("path");
        json.string(dumps.path(k));
        json.key("disk_count");
        json.number(result.diskCount[k]);
        json.endObject();
    }
    json.endArray();
    // Sums the settled disks only, in the loop that writes them, so these totals match the disks
    // listed and leave out the one that failed.
    RepairTotals all;
    json.key("disks");
    json.beginArray();
    for (const RepairResult& disk : result.disks) {
        // Compares addresses, which works because the loop variable is a reference into
        // result.disks; a copy would never match and the failed disk would be listed as settled.
        if (&disk == failed) {
            continue;
        }
        writeDisk(result, disk, dumps, json);
        const RepairTotals& t = disk.totals;
        // The fields are added one by one, so a new total must be added here as well as in
        // writeTotals.
        all.sectors += t.sectors;
        all.clean += t.clean;
        all.cleanFromLater += t.cleanFromLater;
        all.contested += t.contested;
        all.voted += t.voted;
        all.unsure += t.unsure;
        all.repeated += t.repeated;
        all.shortSectors += t.shortSectors;
        all.missing += t.missing;
    }
    json.endArray();
    writeTotals(all, json);
    writeFailure(failed, dumps, json);
    json.endObject();
}

// Runs the same writer as the nested form, so the line and the object have the same content.
std::string repairJson(const ImageRepair& result, const DumpSet& dumps, const char* out, bool imd) {
    return jsonLine([&](JsonWriter& json) { writeRepairJson(result, dumps, out, imd, json); });
}

}  // namespace pralk
