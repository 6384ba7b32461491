// SPDX-License-Identifier: MIT
#include "engine/plan/sector_read.h"

#include <algorithm>
#include <cstring>

#include "d88/filler.h"

namespace pralk {

using d88::kMaxTrackRecords;
// byNumber and next hold index + 1 of a listing shorter than the limit.
static_assert(kMaxTrackRecords <= 256, "a record's index + 1 fits a byte");

// The records of the track last read from a dump, listed once: a sector's flags
// and whether its ID repeats come from here, so that a read of each sector walks
// the track only as far as its record, as a plain read does.
struct TrackListing {
    std::int32_t track = -1;                      // -1: nothing listed
    d88::WalkRule rule = d88::WalkRule::Listing;  // the walk that listed it
    std::int32_t count = 0;
    d88::SectorRecord records[kMaxTrackRecords];
    // The records by sector number, in track order: byNumber[r] and then next[]
    // hold index + 1, 0 ending the chain.
    std::uint8_t byNumber[256] = {};
    std::uint8_t next[kMaxTrackRecords] = {};
};

DumpSet::DumpSet() = default;
DumpSet::~DumpSet() = default;

DumpSet::DumpSet(const DumpSet& other) : walk_(other.walk_), count_(other.count_) {
    std::copy(other.dumps_, other.dumps_ + kMaxDumps, dumps_);
    std::copy(other.paths_, other.paths_ + kMaxDumps, paths_);
}

DumpSet& DumpSet::operator=(const DumpSet& other) {
    if (this != &other) {
        walk_ = other.walk_;
        count_ = other.count_;
        std::copy(other.dumps_, other.dumps_ + kMaxDumps, dumps_);
        std::copy(other.paths_, other.paths_ + kMaxDumps, paths_);
        for (std::unique_ptr<TrackListing>& l : listed_) {
            l.reset();
        }
    }
    return *this;
}

TrackListing& DumpSet::listing(std::int32_t k) const {
    if (!listed_[k]) {
        listed_[k] = std::make_unique<TrackListing>();
    }
    return *listed_[k];
}

bool DumpSet::add(d88::D88Image& image, const char* path) {
    if (count_ == kMaxDumps) {
        return false;
    }
    dumps_[count_] = &image;
    paths_[count_] = path;
    ++count_;
    return true;
}

void DumpSet::ioErrorCounts(std::int32_t (&out)[kMaxDumps]) const {
    for (std::int32_t k = 0; k < kMaxDumps; ++k) {
        out[k] = k < count_ ? dumps_[k]->ioErrors().count : 0;
    }
}

std::int32_t DumpSet::failedDump(const std::int32_t (&before)[kMaxDumps]) const {
    for (std::int32_t k = 0; k < count_; ++k) {
        if (dumps_[k]->ioErrors().count != before[k]) {
            return k;
        }
    }
    return kNoDump;
}

namespace {

// Dump k's copy of sector `a`, as readSector with a FoundSector gives it.
std::int32_t readStoredCopy(const DumpSet& dumps, std::int32_t k, const SectorAddress& a, std::uint8_t* dest,
                            d88::FoundSector& found) {
    d88::D88Image& image = dumps.dump(k);
    const d88::WalkRule rule = dumps.walkRule();
    TrackListing& t = dumps.listing(k);
    // The flags come from the listing, which a read by ID outlasts: it stops at a
    // record whose count is 0 where the listing goes on. A rescue lists as it reads.
    const d88::WalkRule listing = rule == d88::WalkRule::ById ? d88::WalkRule::Listing : rule;
    if (t.track != a.track || t.rule != listing) {
        t.track = a.track;
        t.rule = listing;
        t.count = image.listSectorRecords(a.track, t.records, kMaxTrackRecords, listing);
        std::memset(t.byNumber, 0, sizeof t.byNumber);
        for (std::int32_t i = t.count - 1; i >= 0; --i) {
            t.next[i] = t.byNumber[t.records[i].r];
            t.byNumber[t.records[i].r] = static_cast<std::uint8_t>(i + 1);
        }
    }
    // A track too long for the listing is read the slow way.
    if (t.count == kMaxTrackRecords) {
        return image.readSector(a.track, a.c, a.h, a.r, a.n, dest, kSectorSize, found, rule);
    }
    found = d88::FoundSector{};
    const std::int32_t bytes = image.readSector(a.track, a.c, a.h, a.r, a.n, dest, kSectorSize, rule);
    // The plan's sector numbers lie within a byte; one outside has no record.
    const std::int32_t first = a.r >= 0 && a.r <= 255 ? t.byNumber[a.r] : 0;
    for (std::int32_t i = first - 1; i >= 0; i = t.next[i] - 1) {
        const d88::SectorRecord& rec = t.records[i];
        // The plan's sector is the first record of its ID on the track.
        if (rec.c != a.c || rec.h != a.h || rec.n != a.n) {
            continue;
        }
        if (found.found) {
            found.repeated = true;
            break;
        }
        found.found = true;
        found.flags = rec.flags;
    }
    return bytes;
}

// As stored, but a copy that is the dump's filler holds no bytes: they are the
// dumping tool's, not the disk's, and are not left where a run would take them.
std::int32_t readCopy(const DumpSet& dumps, std::int32_t k, const SectorAddress& a, std::uint8_t* dest,
                      d88::FoundSector& found, std::uint64_t& fillerDumps) {
    const std::int32_t bytes = readStoredCopy(dumps, k, a, dest, found);
    if (!d88::isFillerSector(dest, bytes)) {
        return bytes;
    }
    std::memset(dest, 0, static_cast<std::size_t>(bytes));
    fillerDumps |= std::uint64_t{1} << k;
    return 0;
}

SectorRead readOne(const DumpSet& dumps, const SectorAddress& a, std::uint8_t* dest) {
    d88::FoundSector found;
    SectorRead out;
    out.bytes = readCopy(dumps, 0, a, dest, found, out.fillerDumps);
    out.state = copyState(found, out.bytes, kSectorSize);
    out.found = found.found;
    out.flags = found.flags;
    out.repeated = found.repeated;
    if (out.state != SectorState::Missing) {
        out.dump = 0;
        out.copies = 1;
    }
    return out;
}

// Byte i of the damaged copies: a strict majority of at least two of those that
// hold it decides; otherwise the first that holds it, and `settled` turns false.
std::uint8_t voteByte(const SectorCopy* all, const std::int32_t* held, std::int32_t heldCount, std::int32_t i,
                      bool& settled) {
    std::int32_t best = 0;
    std::int32_t bestVotes = 0;
    for (std::int32_t k = 0; k < heldCount; ++k) {
        std::int32_t votes = 0;
        for (std::int32_t j = 0; j < heldCount; ++j) {
            votes += all[held[j]].data[i] == all[held[k]].data[i] ? 1 : 0;
        }
        if (votes > bestVotes) {
            best = k;
            bestVotes = votes;
        }
    }
    if (bestVotes < 2 || 2 * bestVotes <= heldCount) {
        settled = false;
        return all[held[0]].data[i];
    }
    return all[held[best]].data[i];
}

SectorRead merge(const DumpSet& dumps, const SectorAddress& a, std::uint8_t* dest) {
    // One dump's copy of the sector being merged; static, as a sector of each of
    // every dump is more than a stack frame should hold.
    static std::uint8_t copyData[kMaxDumps][kSectorSize];
    static SectorCopy copies[kMaxDumps];
    std::uint64_t fillerDumps = 0;
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        SectorCopy& copy = copies[k];
        copy.data = copyData[k];
        copy.bytes = readCopy(dumps, k, a, copyData[k], copy.found, fillerDumps);
    }
    SectorRead out = mergeCopies(copies, dumps.count(), kSectorSize, dest, kSectorSize).read;
    out.fillerDumps = fillerDumps;
    return out;
}

}  // namespace

void identifyRecords(const d88::SectorRecord* records, std::int32_t count, RecordIdentity* out, bool* repeated) {
    for (std::int32_t i = 0; i < count; ++i) {
        const d88::SectorRecord& a = records[i];
        out[i] = RecordIdentity{a.c, a.h, a.r, a.n, 0};
        repeated[i] = false;
        for (std::int32_t j = 0; j < i; ++j) {
            if (hasIdOf(records[j], out[i])) {
                ++out[i].occurrence;
                repeated[i] = true;
                repeated[j] = true;
            }
        }
    }
}

std::int32_t findIdentity(const RecordIdentity* ids, std::int32_t count, const RecordIdentity& id) {
    for (std::int32_t i = 0; i < count; ++i) {
        const RecordIdentity& o = ids[i];
        if (o.c == id.c && o.h == id.h && o.r == id.r && o.n == id.n && o.occurrence == id.occurrence) {
            return i;
        }
    }
    return -1;
}

SectorState copyState(const d88::FoundSector& found, std::int32_t bytes, std::int32_t whole) {
    if (!found.found || bytes == 0) {
        return SectorState::Missing;
    }
    if (bytes < whole) {
        return SectorState::Short;
    }
    if (found.flags.readWithError()) {
        return SectorState::RecordedError;
    }
    if (found.repeated) {
        return SectorState::Repeated;
    }
    return found.flags.isDeleted() ? SectorState::Deleted : SectorState::Present;
}

MergedCopy mergeCopies(const SectorCopy* all, std::int32_t count, std::int32_t whole, std::uint8_t* dest,
                       std::int32_t destLength) {
    MergedCopy merged;
    SectorRead& out = merged.read;
    std::int32_t taken[kMaxDumps];
    std::int32_t takenCount = 0;
    std::int32_t damaged[kMaxDumps];
    std::int32_t damagedCount = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const SectorCopy& copy = all[k];
        if (copy.found.found && !out.found) {
            // Until a copy is taken, the first record found says what the dumps hold.
            out.found = true;
            out.flags = copy.found.flags;
            out.repeated = copy.found.repeated;
        }
        if (!copy.found.found || copy.bytes == 0) {
            continue;
        }
        taken[takenCount++] = k;
        ++out.copies;
        const SectorState s = copyState(copy.found, copy.bytes, whole);
        const bool clean = isClean(s);
        merged.cleanCopies += clean ? 1 : 0;
        if (clean && out.dump == kNoDump) {
            out.dump = k;
            out.state = s;
            out.bytes = copy.bytes < destLength ? copy.bytes : destLength;
            out.flags = copy.found.flags;
            out.repeated = copy.found.repeated;
            merged.flagsDump = k;
            std::memcpy(dest, copy.data, static_cast<std::size_t>(out.bytes));
        } else if (clean && out.otherDump == kNoDump &&
                   std::memcmp(copy.data, all[out.dump].data, static_cast<std::size_t>(whole)) != 0) {
            out.otherDump = k;
            out.state = SectorState::Contested;
        } else if (!clean) {
            damaged[damagedCount++] = k;
        }
    }
    if (out.dump != kNoDump) {
        // Past the clean copy's end, what a longer copy holds, the first that holds it.
        for (std::int32_t i = out.bytes; i < destLength; ++i) {
            std::int32_t from = kNoDump;
            for (std::int32_t j = 0; j < takenCount && from == kNoDump; ++j) {
                from = all[taken[j]].bytes > i ? taken[j] : kNoDump;
            }
            if (from == kNoDump) {
                break;
            }
            dest[i] = all[from].data[i];
            out.bytes = i + 1;
        }
        return merged;
    }
    if (damagedCount == 0) {
        return merged;
    }
    // No clean copy: each byte from the damaged copies that hold it.
    const SectorCopy& first = all[damaged[0]];
    out.dump = damaged[0];
    out.flags = first.found.flags;
    out.repeated = first.found.repeated;
    merged.flagsDump = damaged[0];
    bool settled = true;
    std::int32_t held[kMaxDumps];
    for (std::int32_t i = 0; i < destLength; ++i) {
        std::int32_t heldCount = 0;
        for (std::int32_t j = 0; j < damagedCount; ++j) {
            if (all[damaged[j]].bytes > i) {
                held[heldCount++] = damaged[j];
            }
        }
        if (heldCount == 0) {
            break;
        }
        if (damagedCount >= 3) {
            dest[i] = voteByte(all, held, heldCount, i, settled);
        } else {
            dest[i] = all[held[0]].data[i];
            merged.filled = merged.filled || held[0] != damaged[0];
        }
        out.bytes = i + 1;
    }
    if (out.bytes < whole) {
        out.state = SectorState::Short;
    } else if (damagedCount >= 3) {
        out.state = settled ? SectorState::Voted : SectorState::Unsure;
        out.dump = settled ? kNoDump : out.dump;
    } else if (damagedCount == 1) {
        out.state = copyState(first.found, first.bytes, whole);
    } else {
        out.state = SectorState::Unsure;
    }
    return merged;
}

SectorRead readSector(const DumpSet& dumps, const SectorAddress& a, std::uint8_t* dest) {
    return dumps.count() == 1 ? readOne(dumps, a, dest) : merge(dumps, a, dest);
}

}  // namespace pralk
