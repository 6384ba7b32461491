// SPDX-License-Identifier: MIT
#include "engine/render/repair_account.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pralk {

// Gives a repair's result as text, one disk at a time. repairAccount calls repairDiskAccount for
// each disk, which cuts the sector list into runs of one track and hands each run to addTrackLine;
// that line joins the state word from here with the origin of the bytes. The cutting relies on the
// sectors of a track lying next to each other in the list. repairDiskCountNote stands apart and
// compares only the disk counts of the dumps.
const char* repairStateWord(const RepairedSector& s) {
    switch (s.state) {
        case SectorState::Present:
            return "present";
        case SectorState::Deleted:
            return "deleted-data mark";
        case SectorState::Missing:
            return "missing";
        case SectorState::Short:
            return "short";
        // Both states share a word, so their sectors can fall into one range when their origins
        // read the same too.
        case SectorState::RecordedError:
        case SectorState::Unsure:
            return "unsure";
        case SectorState::Repeated:
            return "repeated ID";
        case SectorState::Voted:
            return "voted";
        case SectorState::Contested:
            return "contested";
    }
    return "";
}

namespace {

// Where the bytes came from, after the word: "" when nothing is to be said.
std::string origin(const RepairedSector& s, const DumpSet& dumps) {
    const auto name = [&](std::int32_t k) { return std::string(dumps.path(k)); };
    switch (s.state) {
        case SectorState::Present:
        case SectorState::Deleted:
            return "";
        case SectorState::Missing:
            // A missing sector that was still written has a record in the output but no dump to
            // name; one not written needs no remark.
            return s.written ? " (no bytes in any dump)" : "";
        case SectorState::Voted:
            return " (from " + std::to_string(s.copies) + " dumps)";
        case SectorState::Contested:
            return " (" + name(s.dump) + " and " + name(s.otherDump) + ", " + name(s.dump) + " taken)";
        case SectorState::Unsure:
            // Three or more copies without a majority get their own wording, such as " (no
            // majority of 3 dumps; from a.d88 there)". With fewer copies, or a filled sector, the
            // general form below is used.
            if (s.copies >= 3 && !s.filled) {
                return " (no majority of " + std::to_string(s.copies) + " dumps; from " + name(s.dump) + " there)";
            }
            break;
        case SectorState::Short:
        case SectorState::RecordedError:
        case SectorState::Repeated:
            break;
    }
    // kNoDump names no dump, so it has to be ruled out before the path is looked up.
    if (s.dump == kNoDump) {
        return "";
    }
    if (s.filled && s.otherDump != kNoDump) {
        return " (from " + name(s.dump) + " and " + name(s.otherDump) + ")";
    }
    return " (from " + name(s.dump) + ")";
}

// Whether b would be said as a: the same C, H and N, and the same words.
bool sameSaying(const RepairedSector& b, const RepairedSector& a, const DumpSet& dumps) {
    // Making one side a std::string compares the words and not the pointers. R is left out here,
    // because the caller checks that it goes up by one.
    return b.c == a.c && b.h == a.h && b.n == a.n && std::string(repairStateWord(b)) == repairStateWord(a) &&
           origin(b, dumps) == origin(a, dumps);
}

// Takes up to four ints, and printf ignores those the format does not use. The text is cut at 63
// characters, so paths and longer sentences are appended to the string directly.
void addf(std::string& out, const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    out += text;
}

void addId(std::string& out, const RecordIdentity& id) { addf(out, "%d/%d/%d/%d", id.c, id.h, id.r, id.n); }

// The sectors of one track that are not clean, those numbered in a row and said
// alike as one range.
void addTrackLine(std::string& out, const RepairedSector* first, const RepairedSector* end, const DumpSet& dumps,
                  const char* prefix) {
    std::int32_t clean = 0;
    std::vector<const RepairedSector*> said;
    for (const RepairedSector* s = first; s != end; ++s) {
        clean += isClean(s->state) ? 1 : 0;
        if (!isClean(s->state)) {
            said.push_back(s);
        }
    }
    const auto total = static_cast<std::int32_t>(end - first);
    // This also returns for an empty run, where both counts are 0, before first is read below.
    if (clean == total) {
        return;
    }
    out += prefix;
    addf(out, "track %d: ", first->track);
    // R is compared last, so that sectors alike in C, H and N stand together in R order. With R 1
    // and 2 each present for N 1 and N 2, this gives two ranges, where R before N would give four
    // single entries. Only the pointers move; the result keeps its order.
    std::stable_sort(said.begin(), said.end(), [](const RepairedSector* a, const RepairedSector* b) {
        return a->c != b->c ? a->c < b->c : a->h != b->h ? a->h < b->h : a->n != b->n ? a->n < b->n : a->r < b->r;
    });
    const char* sep = "";
    for (std::size_t i = 0; i < said.size(); ++i) {
        const RepairedSector& s = *said[i];
        std::size_t last = i;
        // R must rise by exactly one, so a gap or a repeated R ends the range: 1, 2, 3, 5 become
        // 1-3 and 5.
        while (last + 1 < said.size() && sameSaying(*said[last + 1], s, dumps) &&
               said[last + 1]->r == said[last]->r + 1) {
            ++last;
        }
        out += sep;
        if (last > i) {
            // A range has five numbers and addf takes four, so N follows in a second call:
            // "0/0/1-3/" and then "1".
            addf(out, "%d/%d/%d-%d", s.c, s.h, s.r, said[last]->r);
            addf(out, "/%d ", s.n);
        } else {
            addf(out, "%d/%d/%d/%d ", s.c, s.h, s.r, s.n);
        }
        out += repairStateWord(s);
        out += origin(s, dumps);
        sep = ", ";
        // Skips the sectors the range covered; the loop's own step then moves to the next one.
        i = last;
    }
    addf(out, "; %d of %d clean\n", clean, total);
}

}  // namespace

std::string repairDiskAccount(const RepairResult& result, const DumpSet& dumps, const char* prefix) {
    std::string out;
    const std::vector<RepairedSector>& all = result.sectors;
    for (std::size_t first = 0; first < all.size();) {
        // The first test compares a sector with itself, so end moves at least one past first and
        // the outer loop always advances.
        std::size_t end = first;
        while (end < all.size() && all[end].track == all[first].track) {
            ++end;
        }
        addTrackLine(out, all.data() + first, all.data() + end, dumps, prefix);
        first = end;
    }
    for (const std::int32_t track : result.countMended) {
        out += prefix;
        addf(out, "track %d: the record count mended\n", track);
    }
    for (const LeftOutRecord& r : result.leftOut) {
        out += prefix;
        addf(out, "track %d: a repeat of ", r.track);
        addId(out, r.id);
        out += " left out: not every dump shows it, and the track would be longer than any dump's\n";
    }
    const RepairTotals& t = result.totals;
    out += prefix;
    addf(out, "%d sectors: %d clean", t.sectors, t.clean);
    if (t.cleanFromLater > 0) {
        addf(out, " (%d from later dumps)", t.cleanFromLater);
    }
    addf(out, ", %d contested, %d voted, %d unsure", t.contested, t.voted, t.unsure);
    addf(out, ", %d repeated ID, %d short, %d missing\n", t.repeated, t.shortSectors, t.missing);
    return out;
}

std::string repairAccount(const ImageRepair& result, const DumpSet& dumps, const char* prefix) {
    std::string out;
    const bool several = result.disks.size() > 1;
    for (const RepairResult& disk : result.disks) {
        // A new copy for each disk, as appending to a shared prefix would pile up the disk
        // numbers.
        std::string diskPrefix = prefix;
        if (several) {
            addf(diskPrefix, "disk %d: ", disk.disk);
        }
        out += repairDiskAccount(disk, dumps, diskPrefix.c_str());
    }
    return out;
}

std::string repairDiskCountNote(const ImageRepair& result, const DumpSet& dumps, const char* program) {
    std::string out;
    if (!result.everyDisk) {
        return out;
    }
    // The largest count stands for the whole set; when all dumps hold that many, each is skipped
    // below and the note stays empty.
    std::int32_t most = 0;
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        most = std::max(most, result.diskCount[k]);
    }
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        const std::int32_t held = result.diskCount[k];
        if (held == most) {
            continue;
        }
        out += program;
        out += ": ";
        out += dumps.path(k);
        addf(out, held == 1 ? " holds %d disk of %d; " : " holds %d disks of %d; ", held, most);
        // Disks count from 0, so held is also the number of the first disk this dump lacks. With 1
        // held of 3 the line ends in "disks 1-2 come from the other dumps", with 2 of 3 in "disk 2
        // comes".
        if (most - held == 1) {
            addf(out, "disk %d comes from the other dumps\n", held);
        } else {
            addf(out, "disks %d-%d come from the other dumps\n", held, most - 1);
        }
    }
    return out;
}

}  // namespace pralk
