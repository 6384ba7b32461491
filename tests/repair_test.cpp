// SPDX-License-Identifier: MIT
// The repaired disk: pralk --merge --repair-to=OUT writes one D88 image from
// several dumps of a disk. Every dump is built here from one good disk and
// damaged; the written image is read back with the project's reader record by
// record, once checked against the format by hand, and cut against the merge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/disk_writer.h"
#include "tests/d88_writer.h"
#include "tests/foreign_images.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;
using d88test::RunResult;

// The base that both the damaged dumps and the expected disks start from: 80 tracks of 16 sectors,
// 1280 in all, with the data of seed 1.
Disk good() { return d88test::standardDisk(80, 1); }

// Returns the record numbered r that comes nth in storage order, counting from 0: after a repeat
// of sector 4, nth = 1 is the second record of that number. Cylinder, head and size are not looked
// at. The reference lasts only until records are added to or removed from the track.
Record& recordOf(Disk& disk, int track, int r, int nth = 0) {
    auto& records = disk.tracks[track];
    for (Record& rec : records) {
        // The count goes down only on a matching number, because && skips the right side
        // otherwise.
        if (rec.r == r && nth-- == 0) {
            return rec;
        }
    }
    throw std::runtime_error("no such record");
}

using Change = std::function<void(Disk&)>;

// Sector (track, r) recorded with `status` and the bytes at `wrong` changed.
Change damaged(int track, int r, std::uint8_t status, const std::vector<std::size_t>& wrong) {
    // The arguments are captured by value, since the change runs long after this call has
    // returned. XOR with a nonzero value is sure to alter the byte, and the same change applied to
    // the expected disk gives the same wrong bytes. With status 0 the result is a copy that claims
    // to be clean but differs.
    return [=](Disk& d) {
        Record& rec = recordOf(d, track, r);
        rec.status = status;
        for (const std::size_t i : wrong) {
            rec.data[i] ^= 0x5A;
        }
    };
}
// The other records of the track stay, so the dump still holds the track.
Change missing(int track, int r) {
    return [=](Disk& d) { d88test::dropSector(d, track, r); };
}
// Removes the track's entry itself, so that the dump does not hold the track. This matters for
// repeats, which are judged against the dumps that hold the track.
Change noTrack(int track) {
    return [=](Disk& d) { d.tracks.erase(track); };
}
// Only the first `keep` bytes of (track, r), its status left as it was.
Change cut(int track, int r, std::size_t keep) {
    // A record that was clean still says so after the cut, which lets a case check that a short
    // copy is not written out as clean.
    return [=](Disk& d) { recordOf(d, track, r).data.resize(keep); };
}
// A second record of (track, r) right after the first, holding 0xEE.
Change repeated(int track, int r) {
    return [=](Disk& d) {
        auto& records = d.tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        // The twin is copied before the insertion, which may move the vector's storage and leave
        // `at` pointing nowhere. It keeps the ID and status of the first record, so the two differ
        // in their data alone. The track must hold sector r, as the search result is used
        // directly.
        Record twin = *at;
        std::fill(twin.data.begin(), twin.data.end(), 0xEE);
        records.insert(at + 1, twin);
    };
}
// Two more records of (track, r) right after the first, holding 0xEE and 0xDD.
Change tripled(int track, int r) {
    return [=](Disk& d) {
        auto& records = d.tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        Record twin = *at;
        std::fill(twin.data.begin(), twin.data.end(), 0xEE);
        Record third = twin;
        std::fill(third.data.begin(), third.data.end(), 0xDD);
        // Both go in with one call, since `at` may no longer be valid after it. The order on the
        // track becomes the original, 0xEE, 0xDD.
        records.insert(at + 1, {twin, third});
    };
}
// A record (track, r), r past the plan's, at the end of the track, its other
// fields those of the track's first record.
Change extra(int track, int r) {
    return [=](Disk& d) {
        Record rec = d.tracks[track].front();
        rec.r = static_cast<std::uint8_t>(r);
        // The fill byte is the sector number, so sector 17 holds 0x11 throughout, at the length of
        // the track's first record.
        std::fill(rec.data.begin(), rec.data.end(), static_cast<std::uint8_t>(r));
        d.tracks[track].push_back(rec);
    };
}
// Sets both marks and leaves the data alone. Placed after another change in a list, it states the
// status the written record should end up with, as after the cut of (70, 9).
Change flags(int track, int r, std::uint8_t deleted, std::uint8_t status) {
    return [=](Disk& d) {
        Record& rec = recordOf(d, track, r);
        rec.deleted = deleted;
        rec.status = status;
    };
}
// Moves (track, r) to the end of its track.
Change toEnd(int track, int r) {
    return [=](Disk& d) {
        auto& records = d.tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        // A copy is needed here, because the erase invalidates `at` and closes the gap before the
        // record is added again.
        const Record rec = *at;
        records.erase(at);
        records.push_back(rec);
    };
}

// The changes run in the order listed, each on the result of the one before, and that order can
// matter: an extra sector 17 followed by moving 9 to the end leaves 9 behind 17. An empty list
// gives the good disk.
Disk apply(const std::vector<Change>& changes) {
    Disk d = good();
    for (const Change& c : changes) {
        c(d);
    }
    return d;
}

// The disk as the project's reader sees it: every track's records in storage
// order, with their flags and data.
Disk readBack(const std::string& path, int disk = 0) {
    d88::D88Image image;
    Disk out;
    // A file that cannot be read is reported here and comes back as an empty disk, so the
    // comparison that follows fails on its own terms and the remaining cases still run.
    if (!image.open(path.c_str()) || !image.selectDisk(disk)) {
        ADD_FAILURE() << "cannot read " << path;
        return out;
    }
    out.name = image.diskName();
    out.media = static_cast<std::uint8_t>(image.mediaType());
    // The reader tells only whether the disk is protected, so the flag is put back as 0x10, the
    // value these tests use for it.
    out.writeProtect = image.writeProtected() ? 0x10 : 0;
    d88::SectorRecord recs[256];
    for (int t = 0; t < d88test::kTracks; ++t) {
        // A track without records gets no entry in `out`, since the entry is made when its first
        // record is added. At most 256 records of a track are read.
        const std::int32_t n = image.listSectorRecords(t, recs, 256);
        for (std::int32_t i = 0; i < n; ++i) {
            Record rec;
            rec.c = recs[i].c;
            rec.h = recs[i].h;
            rec.r = recs[i].r;
            rec.n = recs[i].n;
            rec.density = recs[i].flags.density;
            rec.deleted = recs[i].flags.deleted;
            rec.status = recs[i].flags.status;
            rec.data.resize(recs[i].flags.dataLength);
            // The buffer is first sized by the record's stated length and then cut to the count
            // the reader returned. A read that falls short thus shows up as a different number of
            // bytes.
            rec.data.resize(
                static_cast<std::size_t>(image.readRecord(t, i, rec.data.data(), recs[i].flags.dataLength)));
            out.tracks[t].push_back(rec);
        }
    }
    return out;
}

// Puts everything but the data into one string, so that one comparison covers all the fields and a
// failure prints both records in full.
std::string describe(const Record& r) {
    return std::to_string(r.c) + "/" + std::to_string(r.h) + "/" + std::to_string(r.r) + "/" + std::to_string(r.n) +
           " density " + std::to_string(r.density) + " deleted " + std::to_string(r.deleted) + " status " +
           std::to_string(r.status) + " " + std::to_string(r.data.size()) + " bytes";
}

// Compares the header fields and then the tracks record by record in storage order, so a right
// record in the wrong place fails too. A track without an entry counts as one with 0 records.
void expectSameDisk(const Disk& got, const Disk& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.media, want.media);
    EXPECT_EQ(got.writeProtect, want.writeProtect);
    for (int t = 0; t < d88test::kTracks; ++t) {
        const auto g = got.tracks.find(t);
        const auto w = want.tracks.find(t);
        const std::size_t gn = g == got.tracks.end() ? 0 : g->second.size();
        const std::size_t wn = w == want.tracks.end() ? 0 : w->second.size();
        // The loop below indexes both tracks by the same count, so unequal counts must stop here.
        // The ASSERT leaves this function alone; the calling test goes on with its next check.
        ASSERT_EQ(gn, wn) << "records of track " << t;
        for (std::size_t i = 0; i < gn; ++i) {
            const Record& a = g->second[i];
            const Record& b = w->second[i];
            EXPECT_EQ(describe(a), describe(b)) << "track " << t << " record " << i;
            // The plain comparison keeps a failure from printing both records' bytes.
            EXPECT_TRUE(a.data == b.data) << "data of track " << t << " record " << i;
        }
    }
}

// Owns a temporary directory and the dumps written into it. The files stay as long as the object
// does, so a test can start several runs over the same dumps and look at what they left.
struct RepairRun {
    d88test::TempDir dir;
    std::vector<std::string> names;

    explicit RepairRun(const std::vector<Bytes>& dumps) {
        for (std::size_t k = 0; k < dumps.size(); ++k) {
            names.push_back("dump" + std::to_string(k) + ".d88");
            d88test::writeFile(dir.file(names.back()), dumps[k]);
        }
    }
    RunResult start(std::vector<std::string> options) const {
        // The options come first and the dumps after them in their original order, which decides
        // which one is the first dump. `options` is taken by value because it is extended here.
        options.insert(options.end(), names.begin(), names.end());
        return d88test::runProgram(PRALK_EXE, options, dir.path(), {"LC_ALL=C"});
    }
    bool has(const std::string& name) const { return access(dir.file(name).c_str(), F_OK) == 0; }
};

// Makes one image per list of changes. An empty list stands for an undamaged dump, which is how
// the cases write {}.
std::vector<Bytes> build(const std::vector<std::vector<Change>>& dumps) {
    std::vector<Bytes> out;
    for (const auto& changes : dumps) {
        out.push_back(d88test::buildDisk(apply(changes)));
    }
    return out;
}

// The start of each account line about out.d88. A run with another output name needs it replaced,
// as the check run below does.
const std::string kP = "pralk: out.d88: ";

// ---------------------------------------------------------------------------

TEST(Repair, WritesEveryRecordFromItsBestCopyAndSaysWhatIsNotClean) {
    struct Case {
        const char* what;
        std::vector<std::vector<Change>> dumps;
        std::vector<Change> expected;  // the written disk, from the good one
        std::string account;
    };
    // The totals line: sectors, clean (from later dumps), contested, voted, unsure, repeated ID, short, missing.
    const auto totals = [](int sectors, int clean, int later, int contested, int voted, int unsure, int repeatedId,
                           int shortOnes, int missingOnes) {
        // `later` is a part of `clean` and is not added to it. The words for it are left out at 0:
        // with 1280 clean and 17 later it reads "1280 clean (17 from later dumps)".
        std::string out = kP + std::to_string(sectors) + " sectors: " + std::to_string(clean) + " clean";
        if (later > 0) {
            out += " (" + std::to_string(later) + " from later dumps)";
        }
        return out + ", " + std::to_string(contested) + " contested, " + std::to_string(voted) + " voted, " +
               std::to_string(unsure) + " unsure, " + std::to_string(repeatedId) + " repeated ID, " +
               std::to_string(shortOnes) + " short, " + std::to_string(missingOnes) + " missing\n";
    };
    // Dump 1 holds (46, 3) at single density, clean.
    const Change fm463 = [](Disk& d) { recordOf(d, 46, 3).density = 0x40; };
    // (50, r) moved to the end of its track and repeated there: a full track of 16 records in 17.
    const Change fullRepeat = [](Disk& d) {
        // Dropping 9 leaves 15 records, and the repeat of 5 right behind the first brings the
        // track back to 16. Merged with an undamaged dump it would come to 17, longer than the
        // track is in either dump, which is why the repeat is left out.
        d88test::dropSector(d, 50, 9);
        repeated(50, 5)(d);
    };
    // `expected` is applied to the good disk, so an empty list means the repair undid all the
    // damage. In the vote, dump 0 is wrong at byte 0, dump 1 at 7 and dump 2 at 100. At each place
    // two copies outvote the wrong one, so the data comes out good and only the status 0xB0
    // remains to be expected.
    const Case cases[] = {
        {"the first clean copy wins over a damaged one, whichever dump holds it",
         {{damaged(3, 5, 0xB0, {0, 9})}, {}, {damaged(3, 5, 0xB0, {1})}},
         {},
         totals(1280, 1280, 1, 0, 0, 0, 0, 0, 0)},
        {"three damaged copies vote byte by byte; the record keeps the first one's error",
         {{damaged(40, 3, 0xB0, {0})}, {damaged(40, 3, 0xA0, {7})}, {damaged(40, 3, 0xB0, {100})}},
         {flags(40, 3, 0, 0xB0)},
         kP + "track 40: 20/0/3/1 voted (from 3 dumps); 15 of 16 clean\n" + totals(1280, 1279, 0, 0, 1, 0, 0, 0, 0)},
        {"a short copy is filled from the next, both named; its clean status becomes a data CRC error",
         {{cut(41, 2, 100)}, {damaged(41, 2, 0xB0, {200})}},
         {damaged(41, 2, 0xB0, {200})},
         kP + "track 41: 20/1/2/1 unsure (from dump0.d88 and dump1.d88); 15 of 16 clean\n" +
             totals(1280, 1279, 0, 0, 0, 1, 0, 0, 0)},
        {"a record only a later dump holds comes after the first dump's; a track only one dump holds is kept",
         {{missing(5, 7), noTrack(60)}, {noTrack(61)}, {noTrack(60), noTrack(61)}},
         {toEnd(5, 7)},
         totals(1280, 1280, 17, 0, 0, 0, 0, 0, 0)},
        {"a repeated ID of the first dump is kept, its second record no longer said clean",
         {{repeated(42, 4)}, {}},
         {repeated(42, 4), [](Disk& d) { recordOf(d, 42, 4, 1).status = 0xB0; }},
         kP + "track 42: 21/0/4/1 repeated ID (from dump0.d88); 16 of 17 clean\n" +
             totals(1281, 1280, 1, 0, 0, 0, 1, 0, 0)},
        {"a repeat only a later dump holds is kept where the track has room for it",
         {{}, {repeated(47, 5)}},
         {[](Disk& d) {
             // After the first dump's records, as a record only a later dump holds.
             Record twin = recordOf(d, 47, 5);
             // Dump 1 stores the repeat right behind the first sector 5, but it is written after
             // the 16 records of the first dump, and with an error status in place of its clean
             // one. It fits because dump 1's own track has 17 records.
             std::fill(twin.data.begin(), twin.data.end(), 0xEE);
             twin.status = 0xB0;
             d.tracks[47].push_back(twin);
         }},
         kP + "track 47: 23/1/5/1 repeated ID (from dump1.d88); 16 of 17 clean\n" +
             totals(1281, 1280, 0, 0, 0, 0, 1, 0, 0)},
        {"a repeat only one dump shows on a full track is left out, and said",
         {{}, {fullRepeat}},
         {},
         kP +
             "track 50: a repeat of 25/0/5/1 left out: not every dump shows it, and the track would be longer "
             "than any dump's\n" +
             totals(1280, 1280, 0, 0, 0, 0, 0, 0, 0)},
        {"three records of one ID are three records, each repeat its own",
         {{tripled(42, 4)}, {}},
         {tripled(42, 4),
          [](Disk& d) {
              // Records 1 and 2 of the ID are the repeats, and they lose their clean status. The
              // first stays clean and is the one sector counted as from a later dump, since the
              // two dumps agree everywhere else. That gives 1280 + 2 = 1282 sectors.
              recordOf(d, 42, 4, 1).status = 0xB0;
              recordOf(d, 42, 4, 2).status = 0xB0;
          }},
         kP +
             "track 42: 21/0/4/1 repeated ID (from dump0.d88), 21/0/4/1 repeated ID (from dump0.d88); 16 of 18 "
             "clean\n" +
             totals(1282, 1280, 1, 0, 0, 0, 2, 0, 0)},
        {"records of one sector number at two sizes, or of the other head, are records of their own",
         {{[](Disk& d) {
              // The number 2 is kept while the size code drops to 0, whose length is 128 bytes.
              // The record below keeps its number and size and changes the head. Either difference
              // makes another ID, so neither counts as a repeat and both stay clean, although dump
              // 1 does not hold them.
              Record small = recordOf(d, 48, 2);
              small.n = 0;
              small.data.resize(128);
              d.tracks[48].push_back(small);
              Record otherHead = recordOf(d, 49, 3);
              otherHead.h = 0;
              d.tracks[49].push_back(otherHead);
          }},
          {}},
         {[](Disk& d) {
             // The same two records are expected at the ends of their tracks with nothing altered.
             Record small = recordOf(d, 48, 2);
             small.n = 0;
             small.data.resize(128);
             d.tracks[48].push_back(small);
             Record otherHead = recordOf(d, 49, 3);
             otherHead.h = 0;
             d.tracks[49].push_back(otherHead);
         }},
         totals(1282, 1282, 0, 0, 0, 0, 0, 0, 0)},
        {"a repeat every dump holding the track shows is kept, though the track is longer than any dump's",
         {{repeated(47, 5), missing(47, 9), extra(47, 17)}, {repeated(47, 5)}, {noTrack(47)}},
         {repeated(47, 5), extra(47, 17), toEnd(47, 9),
          [](Disk& d) {
              // Both records of the ID are marked, because nothing tells which one is right. Dump
              // 0's track has 16 + 1 - 1 + 1 = 17 records and dump 1's has 17. The result has 18:
              // the 17 of dump 0 and then sector 9 from dump 1. Two of them are unsure, which
              // leaves 16 clean.
              recordOf(d, 47, 5, 0).status = 0xB0;
              recordOf(d, 47, 5, 1).status = 0xB0;
          }},
         kP + "track 47: 23/1/5/1 unsure (from dump0.d88), 23/1/5/1 unsure (from dump0.d88); 16 of 18 clean\n" +
             totals(1282, 1280, 1, 0, 0, 2, 0, 0, 0)},
        {"a dump's filler is no copy: the next dump's record is taken",
         {{[](Disk& d) { recordOf(d, 44, 3).data = d88test::fillerBytes(); }}, {}},
         {},
         totals(1280, 1280, 1, 0, 0, 0, 0, 0, 0)},
        {"clean copies that differ: the first dump's, said by the dumps' names",
         {{}, {damaged(43, 6, 0, {3})}},
         {},
         kP + "track 43: 21/1/6/1 contested (dump0.d88 and dump1.d88, dump0.d88 taken); 15 of 16 clean\n" +
             totals(1280, 1279, 0, 1, 0, 0, 0, 0, 0)},
        {"one damaged copy stays as it was recorded; the deleted mark is the winning copy's",
         {{damaged(44, 1, 0xE0, {5}), flags(45, 2, 0, 0xB0)}, {damaged(44, 1, 0xB0, {6}), flags(45, 2, 0x10, 0)}},
         {damaged(44, 1, 0xE0, {5}), flags(45, 2, 0x10, 0)},
         kP + "track 44: 22/0/1/1 unsure (from dump0.d88); 15 of 16 clean\n" + totals(1280, 1279, 1, 0, 0, 1, 0, 0, 0)},
        {"copies at two densities are one record, which takes the clean copy's density",
         {{damaged(46, 3, 0xB0, {2})}, {fm463}},
         {fm463},
         totals(1280, 1280, 1, 0, 0, 0, 0, 0, 0)},
        {"a record without data in the first dump and clean at another density in the next is one record",
         {{[](Disk& d) {
              // The record has an ID and a status but no bytes. It still has to be matched with
              // dump 1's copy despite the other density; taken as two records, the total would be
              // 1281 and not 1280.
              Record& rec = recordOf(d, 1, 5);
              rec.status = 0xF0;
              rec.data.clear();
          }},
          {[](Disk& d) { recordOf(d, 1, 5).density = 0x40; }}},
         {[](Disk& d) { recordOf(d, 1, 5).density = 0x40; }},
         totals(1280, 1280, 1, 0, 0, 0, 0, 0, 0)},
        {"a record no dump holds bytes of is missing, with no bytes in any dump",
         {{[](Disk& d) {
              // Dump 0's record reports an error and dump 1's claims to be clean, and neither has
              // bytes. A clean status without data must not count as a clean copy.
              Record& rec = recordOf(d, 1, 5);
              rec.status = 0xF0;
              rec.data.clear();
          }},
          {[](Disk& d) { recordOf(d, 1, 5).data.clear(); }}},
         {[](Disk& d) {
             // The empty record is still written, with the first dump's status. This is unlike a
             // sector that no dump has a record of, which leaves no record in the image and is
             // called missing without the words in brackets.
             Record& rec = recordOf(d, 1, 5);
             rec.status = 0xF0;
             rec.data.clear();
         }},
         kP + "track 1: 0/1/5/1 missing (no bytes in any dump); 15 of 16 clean\n" +
             totals(1280, 1279, 0, 0, 0, 0, 0, 0, 1)},
        {"a sector of the plan on no dump is missing; a lone short copy stays short and is no longer clean",
         {{missing(1, 3), cut(70, 9, 50)}, {missing(1, 3), noTrack(70)}},
         {missing(1, 3), cut(70, 9, 50), flags(70, 9, 0, 0xB0)},
         kP + "track 1: 0/1/3/1 missing; 15 of 16 clean\n" + kP +
             "track 70: 35/0/9/1 short (from dump0.d88); 15 of 16 clean\n" + totals(1280, 1278, 0, 0, 0, 0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RepairRun run(build(c.dumps));
        const RunResult r = run.start({"--merge", "--repair-to=out.d88"});
        // Writing the image is a success even when sectors are damaged or missing; the account is
        // what tells of them.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "writing ... out.d88\n");
        EXPECT_EQ(r.err, c.account);
        expectSameDisk(readBack(run.dir.file("out.d88")), apply(c.expected));
        // The check writes nothing and says the same; 1 unless every sector is clean.
        const RunResult check = run.start({"--check", "--merge", "--repair-to=check.d88"});
        std::string account = c.account;
        // The name occurs once in each account line, so it is replaced until none is left. The
        // loop ends because "check.d88" does not contain "out.d88".
        for (std::size_t at; (at = account.find("out.d88")) != std::string::npos;) {
            account.replace(at, 7, "check.d88");
        }
        EXPECT_EQ(check.err, account);
        EXPECT_EQ(check.out, "");
        // A track line ends "N of M clean"; a repeat left out leaves every sector clean.
        EXPECT_EQ(check.status, c.account.find(" clean\n") == std::string::npos ? 0 : 1);
        EXPECT_FALSE(run.has("check.d88"));
    }
}

// Dumps of two different disks are written, and the run asks whether they are
// of one disk, as the merge asks it.
TEST(Repair, AsksWhetherDumpsThatDifferEverywhereAreOfOneDisk) {
    // The two disks have the same layout but data of different seeds, so the sectors read cleanly
    // on both sides and still disagree.
    const RepairRun run({d88test::buildDisk(good()), d88test::buildDisk(d88test::standardDisk(80, 2))});
    const RunResult r = run.start({"--merge", "--repair-to=out.d88"});
    EXPECT_EQ(r.status, 0);
    // Said as the merge says it, over the sectors the files lie on, first.
    const std::string first =
        "pralk: dump0.d88 and dump1.d88 differ in 251 of the 251 sectors both read cleanly: are they dumps of the "
        "same disk?\n" +
        kP + "track 0: 0/0/1-16/1 contested (dump0.d88 and dump1.d88, dump0.d88 taken); 0 of 16 clean\n";
    // Only the start and the end of the account are compared, not the contested lines of the
    // tracks in between.
    EXPECT_EQ(r.err.substr(0, first.size()), first);
    const std::string end =
        kP + "1280 sectors: 0 clean, 1280 contested, 0 voted, 0 unsure, 0 repeated ID, 0 short, 0 missing\n";
    // Guards the subtraction below: with a shorter text the unsigned result would wrap round and
    // substr would throw.
    ASSERT_GE(r.err.size(), end.size());
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end);
    // With each sector contested the first dump's copy is taken, so the result is dump 0 byte for
    // byte and not a mixture of the two disks.
    EXPECT_TRUE(d88test::readFile(run.dir.file("out.d88")) == d88test::buildDisk(good()));
}

// A clean dump rewritten alone is the same file, every disk of it; -d 1 writes
// disk 1 alone, its header (name, media, write protection) with it.
TEST(Repair, ACleanDumpRewrittenAloneIsTheSameFile) {
    // The second disk differs from the first in its track count, data, name, media and protection,
    // so a header or track taken from the wrong disk changes the file.
    Disk second = d88test::standardDisk(4, 2, "SECOND");
    second.media = 0x10;
    second.writeProtect = 0x10;
    const Bytes whole = d88test::buildImage({good(), second});
    const Bytes other = d88test::buildDisk(second);
    const RepairRun run({whole});
    // Without -d the run writes both disks of the dump, one behind the other as in the original
    // file.
    RunResult r = run.start({"--merge", "--repair-to=out.d88"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(d88test::readFile(run.dir.file("out.d88")) == whole);
    r = run.start({"--merge", "-d", "1", "--repair-to=one.d88"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(d88test::readFile(run.dir.file("one.d88")) == other);
}

// The format checked by hand, apart from the reader: the size field is the
// file's size, the table points at each present track in order with no gap, and
// every record's count field is its track's record count.
TEST(Repair, TheWrittenImageHoldsToTheFormat) {
    // Track 12 comes from dump 1, and track 11 and sector (30, 2) from dump 0, so all 80 tracks
    // are present. The repeat on track 9 stays, because dump 0's own track has 17 records.
    const RepairRun run(build({{repeated(9, 4), noTrack(12)}, {missing(30, 2), noTrack(11)}}));
    ASSERT_EQ(run.start({"--merge", "--repair-to=out.d88"}).status, 0);
    const Bytes img = d88test::readFile(run.dir.file("out.d88"));
    // The table must be there before its entries are read. Later reads use at(), which throws at
    // the end of the file and so fails the test instead of reading past it.
    ASSERT_GE(img.size(), 0x2B0u);
    // The low byte comes first: the bytes B0 02 give 0x02B0, which is 688.
    const auto le16 = [&](std::size_t at) { return img.at(at) | (img.at(at + 1) << 8); };
    const auto le32 = [&](std::size_t at) { return static_cast<std::size_t>(le16(at) | (le16(at + 2) << 16)); };
    EXPECT_EQ(le32(0x1C), img.size());
    // The first track starts right behind the table: 0x20 + 164 * 4 = 688 = 0x2B0. From here `at`
    // moves on by the size of the records found, not by the table.
    std::size_t at = 0x2B0;
    int present = 0;
    for (int t = 0; t < 164; ++t) {
        const std::size_t entry = le32(0x20 + 4 * static_cast<std::size_t>(t));
        // The tracks past the disk's 80 have an entry of 0 and take no room, so `at` stays where
        // it is.
        if (t >= 80) {
            EXPECT_EQ(entry, 0u) << t;
            continue;
        }
        // Comparing the entry with the running position proves both the order and the absence of
        // gaps. A wrong position would make the rest of the walk meaningless, hence the ASSERT.
        ASSERT_EQ(entry, at) << "track " << t;
        ++present;
        // The count is taken from the track's first record, and the loop then holds the others to
        // it.
        const int count = le16(at + 4);
        EXPECT_EQ(count, t == 9 ? 17 : 16) << "track " << t;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(le16(at + 4), count) << "track " << t << " record " << i;
            EXPECT_EQ(img.at(at + 3), 1);
            EXPECT_EQ(le16(at + 14), 256);
            // A record takes its 16-byte header and its data, here 16 + 256 = 272 bytes. A track
            // of 16 takes 4352, so track 1 starts at 688 + 4352 = 5040.
            at += 16 + static_cast<std::size_t>(le16(at + 14));
        }
    }
    EXPECT_EQ(present, 80);
    // The last record must end where the file does, with nothing behind it.
    EXPECT_EQ(at, img.size());
}

// The files cut from the repaired image are the merge's: with --salvage always,
// and plainly where no sector is missing from every dump.
TEST(Repair, TheCutOfTheRepairedImageIsTheMergesCut) {
    struct Case {
        const char* what;
        std::vector<std::vector<Change>> dumps;
        bool salvage;
    };
    // The cases differ chiefly in (26, 1). In the first it is missing from all three dumps, so a
    // plain cut could not be whole and both sides use --salvage. In the second dumps 0 and 2 still
    // hold it. Sector (2, 3) is damaged in all three at bytes 4, 5 and 6, so both ways have to put
    // it together from the copies.
    const Case cases[] = {
        {"with holes, salvaged",
         {
             {missing(1, 5), damaged(2, 3, 0xB0, {4}), cut(13, 9, 90), repeated(20, 2), noTrack(22), missing(26, 1)},
             {damaged(1, 5, 0xB0, {8}), damaged(2, 3, 0xB0, {5}), damaged(13, 9, 0xB0, {1}), missing(26, 1)},
             {damaged(1, 5, 0xB0, {9}), damaged(2, 3, 0xB0, {6}), noTrack(20), missing(26, 1), damaged(21, 9, 0, {3})},
         },
         true},
        {"no sector missing from every dump, cut plainly",
         {
             {missing(1, 5), damaged(2, 3, 0xB0, {4}), cut(13, 9, 90), repeated(20, 2), noTrack(22)},
             {damaged(2, 3, 0xB0, {5}), damaged(13, 9, 0xB0, {1}), missing(26, 1)},
             {damaged(2, 3, 0xB0, {6}), noTrack(20), damaged(21, 9, 0, {3})},
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RepairRun run(build(c.dumps));
        ASSERT_EQ(run.start({"--merge", "--repair-to=out.d88"}).status, 0);
        // The two cuts go into directories of their own, so that each listing holds nothing but
        // the files of that cut.
        d88test::TempDir fromOut;
        d88test::TempDir fromMerge;
        // These runs start in other directories than the one that holds the images, so the files
        // are given with their path.
        std::vector<std::string> single = {run.dir.file("out.d88")};
        std::vector<std::string> merge = {"--merge"};
        if (c.salvage) {
            single.insert(single.begin(), "--salvage");
            merge.emplace_back("--salvage");
        }
        for (const std::string& n : run.names) {
            merge.push_back(run.dir.file(n));
        }
        const RunResult a = d88test::runProgram(PRALK_EXE, single, fromOut.path(), {"LC_ALL=C"});
        const RunResult b = d88test::runProgram(PRALK_EXE, merge, fromMerge.path(), {"LC_ALL=C"});
        // Standard error is left out of the comparison: the merge and the cut of a single image
        // have different inputs to speak of.
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.status, b.status);
        const std::vector<std::string> files = d88test::listDir(fromOut.path());
        EXPECT_EQ(files, d88test::listDir(fromMerge.path()));
        // Two empty listings would be equal too, so the number of files is pinned as well.
        EXPECT_EQ(files.size(), 14u);
        for (const std::string& f : files) {
            EXPECT_TRUE(d88test::readFile(fromOut.file(f)) == d88test::readFile(fromMerge.file(f))) << f;
        }
    }
}

// Dump sets through the repair, and the salvage cut of the repaired image against
// the salvage merge of the dumps: every disk, a dump that holds fewer disks, a
// count field of 0, copies at two densities, a repeat only one dump shows on a
// full track. The image is read back disk by disk, the account is said whole, and
// the two cuts give the same files and lines on standard output.
TEST(Repair, TheRepairedImageAndItsSalvageCutAgreeWithTheDumps) {
    struct Case {
        const char* what;
        std::vector<std::vector<Disk>> dumps;  // the disks of each dump
        std::vector<Disk> expected;            // the disks of the repaired image
        std::string account;
    };
    // Any seed but 1 gives a disk named SECOND. The name is among the fields compared on reading
    // back, so disks written in the wrong order are noticed even before their data is.
    const auto disk = [](const std::vector<Change>& changes, int seed = 1) {
        Disk d = d88test::standardDisk(80, seed, seed == 1 ? "PRALK SAMPLE" : "SECOND");
        for (const Change& c : changes) {
            c(d);
        }
        return d;
    };
    // Track 2's third record with a count field of 0: a read by ID stops there.
    const Change countZero = [](Disk& d) { recordOf(d, 2, 3).countField = 0; };
    // Track 2's counts larger than its records: a read by ID walks on into track 3.
    const Change countLarge = [](Disk& d) {
        for (Record& rec : d.tracks[2]) {
            // The tracks have 16 records, so 20 claims four more than there are. The records
            // themselves are sound, which is why the account speaks of a mended count and still
            // finds 1280 clean sectors.
            rec.countField = 20;
        }
    };
    const Change fm = [](Disk& d) { recordOf(d, 2, 7).density = 0x40; };
    const Change fullRepeat = [](Disk& d) {
        // The same shape as the full track above: 9 goes and 5 is doubled, which keeps the track
        // at 16 records.
        d88test::dropSector(d, 3, 9);
        repeated(3, 5)(d);
    };
    // The cases put the words about later dumps between this string and `zeros` where they apply,
    // so the two are kept apart.
    const std::string total = "1280 sectors: 1280 clean";
    const std::string zeros = ", 0 contested, 0 voted, 0 unsure, 0 repeated ID, 0 short, 0 missing\n";
    // The account names the disk only where the image has more than one, and a dump that holds
    // fewer disks is mentioned before any of the totals. In the second case disk 1 is in dumps 0
    // and 2: sector (6, 1) is damaged in dump 0 and comes from dump 2, which makes the 1 from
    // later dumps.
    const Case cases[] = {
        {"two disks, each from its own copies",
         {{disk({damaged(2, 4, 0xB0, {1})}), disk({}, 2)}, {disk({}), disk({damaged(5, 5, 0xB0, {2})}, 2)}},
         {disk({}), disk({}, 2)},
         kP + "disk 0: " + total + " (1 from later dumps)" + zeros + kP + "disk 1: " + total + zeros},
        {"three dumps, one holding one disk: disk 1 from the two that hold it",
         {{disk({missing(2, 4)}), disk({damaged(6, 1, 0xB0, {0})}, 2)}, {disk({})}, {disk({}), disk({}, 2)}},
         {disk({toEnd(2, 4)}), disk({}, 2)},
         "pralk: dump1.d88 holds 1 disk of 2; disk 1 comes from the other dumps\n" + kP + "disk 0: " + total +
             " (1 from later dumps)" + zeros + kP + "disk 1: " + total + " (1 from later dumps)" + zeros},
        {"the first dump holds one disk, later ones two: disk 1 from those, named as the run names them",
         {{disk({})}, {disk({}), disk({}, 2)}, {disk({}), disk({damaged(6, 1, 0, {3})}, 2)}},
         {disk({}), disk({}, 2)},
         "pralk: dump0.d88 holds 1 disk of 2; disk 1 comes from the other dumps\n" + kP + "disk 0: " + total + zeros +
             kP + "disk 1: track 6: 3/0/1/1 contested (dump1.d88 and dump2.d88, dump1.d88 taken); 15 of 16 clean\n" +
             kP +
             // Disk 1's first dump is dump1.d88: its sectors are not "from later dumps".
             "disk 1: 1280 sectors: 1279 clean, 1 contested, 0 voted, 0 unsure, 0 repeated ID, 0 short, 0 missing\n"},
        {"a count field of 0 ends no track; the count is mended",
         {{disk({countZero})}, {disk({countZero, damaged(2, 9, 0xB0, {3})})}},
         {disk({})},
         kP + "track 2: the record count mended\n" + kP + total + zeros},
        {"counts larger than the track's records are mended too",
         {{disk({countLarge})}, {disk({})}},
         {disk({})},
         kP + "track 2: the record count mended\n" + kP + total + zeros},
        {"copies at two densities are one record",
         {{disk({damaged(2, 7, 0xB0, {5})})}, {disk({fm})}},
         {disk({fm})},
         kP + total + " (1 from later dumps)" + zeros},
        {"a repeat only one dump shows on a full track is left out",
         {{disk({})}, {disk({fullRepeat})}},
         {disk({})},
         kP +
             "track 3: a repeat of 1/1/5/1 left out: not every dump shows it, and the track would be longer than "
             "any dump's\n" +
             kP + total + zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> images;
        for (const auto& disks : c.dumps) {
            // The inner list is the content of one dump file, so a list of one disk gives an image
            // that is short of the second.
            images.push_back(d88test::buildImage(disks));
        }
        const RepairRun run(images);
        const RunResult r = run.start({"--merge", "--repair-to=out.d88"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.account);
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            SCOPED_TRACE("disk " + std::to_string(k));
            // The index is also the disk's number in the image, so the order of `expected` must
            // follow that of the disks written.
            expectSameDisk(readBack(run.dir.file("out.d88"), static_cast<int>(k)), c.expected[k]);
        }
        d88::D88Image written;
        ASSERT_TRUE(written.open(run.dir.file("out.d88").c_str()));
        // The loop above looks at the expected disks alone; this catches a disk written beyond
        // them.
        EXPECT_EQ(written.diskCount(), static_cast<std::int32_t>(c.expected.size()));
        // Each disk's salvage cut, from the repaired image and from the dumps.
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            SCOPED_TRACE("cut of disk " + std::to_string(k));
            d88test::TempDir fromOut;
            d88test::TempDir fromMerge;
            const std::string d = std::to_string(k);
            std::vector<std::string> merge = {"--merge", "--salvage", "-d", d};
            for (std::size_t j = 0; j < c.dumps.size(); ++j) {
                // A dump without disk k takes no part in the merge of that disk. The others keep
                // their order, so the first dump left is the one the repair counted as first for
                // this disk, such as dump1.d88 for disk 1 of the third case.
                if (c.dumps[j].size() > k) {
                    merge.push_back(run.dir.file(run.names[j]));
                }
            }
            const RunResult a = d88test::runProgram(PRALK_EXE, {"--salvage", "-d", d, run.dir.file("out.d88")},
                                                    fromOut.path(), {"LC_ALL=C"});
            const RunResult b = d88test::runProgram(PRALK_EXE, merge, fromMerge.path(), {"LC_ALL=C"});
            // Equal output and status show that the cut finds the same in the repaired image as
            // the merge finds in the dumps, the lines about damaged sectors on standard output
            // included.
            EXPECT_EQ(a.out, b.out);
            EXPECT_EQ(a.status, b.status);
            const std::vector<std::string> files = d88test::listDir(fromOut.path());
            EXPECT_EQ(files, d88test::listDir(fromMerge.path()));
            EXPECT_EQ(files.size(), 14u);
            for (const std::string& f : files) {
                EXPECT_TRUE(d88test::readFile(fromOut.file(f)) == d88test::readFile(fromMerge.file(f))) << f;
            }
        }
    }
}

// The library's writer stores only what its fields can hold, and stops where
// its sink does.
TEST(DiskWriter, RefusesWhatTheFormatCannotHoldAndStopsWithItsSink) {
    // Stands in for a file: it collects what the writer hands over and refuses whatever would take
    // it past `limit`.
    struct Sink {
        Bytes bytes;
        std::size_t limit;
    };
    // The lambda captures nothing and reaches its Sink through the context pointer given to the
    // writer, so the Sink must outlive the write.
    const auto put = [](void* context, const std::uint8_t* data, std::int32_t length) {
        auto& s = *static_cast<Sink*>(context);
        // A piece that does not fit is refused whole and none of it is kept, so the final size is
        // the sum of the accepted pieces.
        if (s.bytes.size() + static_cast<std::size_t>(length) > s.limit) {
            return false;
        }
        s.bytes.insert(s.bytes.end(), data, data + length);
        return true;
    };
    // Longer than the largest length tried below, 65536, so the lengths a case claims are backed
    // by real bytes.
    const Bytes big(70000, 1);
    struct Case {
        const char* what;
        std::size_t limit;
        std::size_t written;
        std::int32_t length;
        d88::DiskWriter::Fault fault;
    };
    // The length field has 16 bits, so 65535 is the most it can hold. A longer or a negative
    // length must be found before any output, hence 0 bytes written. In the last case the limit is
    // 688 + 16 = 704: the disk header and the record's header go through, and the 100 data bytes
    // are refused.
    const Case cases[] = {
        {"a record of 65535 bytes", 1u << 20, 0x2B0 + 16 + 65535, 65535, d88::DiskWriter::Fault::None},
        {"a record longer than its length field", 1u << 20, 0, 65536, d88::DiskWriter::Fault::RecordTooLong},
        {"a negative length", 1u << 20, 0, -1, d88::DiskWriter::Fault::RecordTooLong},
        {"a sink that refuses the record's data", 0x2B0 + 16, 0x2B0 + 16, 100, d88::DiskWriter::Fault::Sink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88::DiskWriterRecord rec;
        rec.r = 1;
        rec.data = big.data();
        rec.length = c.length;
        // The other 163 tracks stay empty, so the expected sizes consist of the disk header and
        // this one record.
        d88::DiskWriterTrack tracks[164];
        tracks[5] = d88::DiskWriterTrack{&rec, 1};
        Sink sink{{}, c.limit};
        d88::DiskWriter writer(put, &sink);
        // The return value and the fault must agree: true goes with None and false with any other.
        EXPECT_EQ(writer.write(d88::DiskWriterHeader{}, tracks), c.fault == d88::DiskWriter::Fault::None);
        EXPECT_EQ(writer.fault(), c.fault);
        EXPECT_EQ(sink.bytes.size(), c.written);
    }
}

// OUT appears whole or not at all: a read of a dump, a write or the rename made
// to fail leaves OUT as it was, no temporary file, a line and status 1.
TEST(Repair, AFailingCallLeavesTheOldImage) {
    struct Case {
        std::vector<std::string> strace;
        std::string err;  // "" for any line that names the dump's read
    };
    // Sector (3, 5) is damaged in dump 0 alone, so a good image depends on what is read from dump
    // 1, the file whose reads are made to fail.
    const RepairRun run(build({{damaged(3, 5, 0xB0, {1})}, {}}));
    const std::string dump1 = run.dir.file("dump1.d88");
    std::vector<Case> cases;
    // The first reads find and select the dump's disk; later ones serve the repair.
    for (int when = 2; when <= 8; ++when) {
        // -P limits the injection to calls on dump1.d88, so the count leaves out reads of dump 0
        // and of the program's libraries. when=N makes the Nth of these calls fail and lets the
        // others through.
        cases.push_back({{"-P", dump1, "-e", "inject=read:error=EIO:when=" + std::to_string(when)}, ""});
    }
    // A 2D disk goes out in six writes.
    for (int when = 1; when <= 6; ++when) {
        // Failing each of the six writes in turn covers a full disk at the start, in the middle
        // and at the last piece of the image.
        cases.push_back({{"-e", "inject=write:error=ENOSPC:when=" + std::to_string(when)},
                         "pralk: cannot write out.d88: No space left on device\n"});
    }
    // By the time of the rename the new image has been written under another name. The old one
    // must still be in place, and the temporary file has to go.
    cases.push_back(
        {{"-e", "inject=rename:error=EACCES:when=1"}, "pralk: cannot replace out.d88: Permission denied\n"});
    // These 100 bytes are no image, so even a partly written or emptied OUT would differ from
    // them.
    const Bytes old(100, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strace.back());
        // OUT is put back for each case, so that what one case did to it cannot decide the next.
        d88test::writeFile(run.dir.file("out.d88"), old);
        // The trace goes to /dev/null and -qq quiets strace's own messages, because standard error
        // is compared with the program's lines.
        std::vector<std::string> args = {"-qq", "-o", "/dev/null"};
        args.insert(args.end(), c.strace.begin(), c.strace.end());
        args.insert(args.end(), {PRALK_EXE, "--merge", "--repair-to=out.d88"});
        args.insert(args.end(), run.names.begin(), run.names.end());
        // The leak check of AddressSanitizer does not work in a process that is being traced and
        // would fail the run by itself, so it is switched off here.
        const RunResult r =
            d88test::runProgram("/usr/bin/strace", args, run.dir.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (c.err.empty()) {
            // rfind with position 0 looks at the start of the text alone, so this asks whether the
            // output begins with the line.
            EXPECT_EQ(r.err.rfind("pralk: cannot read dump1.d88: Input/output error", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_TRUE(d88test::readFile(run.dir.file("out.d88")) == old);
        // The listing is compared whole: a temporary file left behind under whatever name would
        // add an entry.
        EXPECT_EQ(d88test::listDir(run.dir.path()), (std::vector<std::string>{"dump0.d88", "dump1.d88", "out.d88"}));
    }
}

// Bad input: a clear line, nothing written, status 1.
TEST(Repair, RefusesBadInputAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;  // the whole of stderr, or with `last` its last line
        bool last;
    };
    const RepairRun run(build({{}, {}}));
    // At 2000 bytes the file is longer than a disk header of 688, so it is not refused for being
    // too short to hold one.
    d88test::writeFile(run.dir.file("text.d88"), Bytes(2000, 'a'));
    // The target is relative and is resolved in the directory of the link, so this leads to
    // dump1.d88 beside it.
    ASSERT_EQ(symlink("dump1.d88", run.dir.file("link.d88").c_str()), 0);
    // A hard link shares neither its name nor a link target with dump0.d88, so OUT has to be
    // recognised as the same file by something other than its path.
    ASSERT_EQ(link(run.dir.file("dump0.d88").c_str(), run.dir.file("hard.d88").c_str()), 0);
    // In the three cases where OUT is a dump, replacing it would destroy an input, and the message
    // gives OUT under the name used on the command line.
    const Case cases[] = {
        {"not a D88 image",
         {"--merge", "--repair-to=out.d88", "dump0.d88", "text.d88"},
         "pralk: text.d88: not a D88 image (",
         true},
        {"an unreadable dump",
         {"--merge", "--repair-to=out.d88", "dump0.d88", "none.d88"},
         "pralk: cannot open none.d88: No such file or directory\n",
         true},
        {"a missing disk",
         {"--merge", "-d", "3", "--repair-to=out.d88", "dump0.d88"},
         "pralk: dump0.d88: no disk 3; the image holds only disk 0\n",
         false},
        {"OUT is a dump",
         {"--merge", "--repair-to=dump1.d88", "dump0.d88", "dump1.d88"},
         "pralk: not replacing dump1.d88: it is one of the dumps being repaired\n",
         false},
        {"OUT is a link to a dump",
         {"--merge", "--repair-to=link.d88", "dump0.d88", "dump1.d88"},
         "pralk: not replacing link.d88: it is one of the dumps being repaired\n",
         false},
        {"OUT is another name of a dump",
         {"--merge", "--repair-to=hard.d88", "dump0.d88", "dump1.d88"},
         "pralk: not replacing hard.d88: it is one of the dumps being repaired\n",
         false},
        {"OUT cannot be written",
         {"--merge", "--repair-to=no/out.d88", "dump0.d88"},
         "pralk: cannot create no/out.d88: No such file or directory\n",
         false},
        {"with --salvage",
         {"--salvage", "--repair-to=out.d88", "dump0.d88"},
         "Usage: pralk [d88file]\npralk: --repair-to writes the repaired image and cuts no file: it takes no "
         "--salvage\nTry 'pralk --help' for more information.\n",
         false},
    };
    // Kept because dump1.d88 is OUT in one case and the target of the link in another; its bytes
    // must outlast both.
    const Bytes dump1 = d88test::readFile(run.dir.file("dump1.d88"));
    // Taken after the links and text.d88 are in place, so that they belong to the expected
    // listing.
    const std::vector<std::string> before = d88test::listDir(run.dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = d88test::runProgram(PRALK_EXE, c.args, run.dir.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (c.last) {
            // The search starts before the final newline and finds the one that ends the line
            // before. When there is just one line it finds nothing, and npos + 1 wraps to 0, the
            // start of the text.
            const std::size_t start = r.err.rfind('\n', r.err.size() - 2);
            // Only as many characters as the expected text has are compared, since "not a D88
            // image (" goes on with a reason.
            EXPECT_EQ(r.err.substr(start + 1, c.err.size()), c.err) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        // The same names before and after mean that neither OUT nor a temporary file was created.
        EXPECT_EQ(d88test::listDir(run.dir.path()), before);
        EXPECT_TRUE(d88test::readFile(run.dir.file("dump1.d88")) == dump1);
    }
}

}  // namespace
