// SPDX-License-Identifier: MIT
// The repair (pralk --merge --repair-to=OUT) of disks laid out otherwise than
// the plan's, or blank, and its account's ranges: sectors of one state are
// joined into one range only where their numbers run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;
using d88test::RunResult;

// The account's words, in the one place they are asked about here.
std::string totalsLine(int sectors, int clean, int missing) {
    // The five counts between clean and missing are fixed at zero, so this line fits disks whose
    // sectors are either clean or missing. The caller keeps sectors equal to clean plus missing,
    // as in 1280, 1277 and 3.
    return "pralk: out.d88: " + std::to_string(sectors) + " sectors: " + std::to_string(clean) +
           " clean, 0 contested, 0 voted, 0 unsure, 0 repeated ID, 0 short, " + std::to_string(missing) + " missing\n";
}

// Lays out 80 tracks with records numbered from 1. Track t is cylinder t / 2, head t % 2, so track
// 3 carries the ID 1/1. The data is 128 << n bytes long: n = 1 gives 256 and n = 2 gives 512.
Disk layout(int sectors, int n) {
    Disk disk;
    disk.name = "OTHER LAYOUT";
    for (int t = 0; t < 80; ++t) {
        for (int r = 1; r <= sectors; ++r) {
            Record rec;
            rec.c = static_cast<std::uint8_t>(t / 2);
            rec.h = static_cast<std::uint8_t>(t % 2);
            rec.r = static_cast<std::uint8_t>(r);
            rec.n = static_cast<std::uint8_t>(n);
            rec.data = d88test::sectorPattern(1, t, r, std::size_t{128} << n);
            disk.tracks[t].push_back(rec);
        }
    }
    return disk;
}

// The order of `dumps` is the order on the command line, which makes dumps[0] the first dump. The
// names are relative, so out.d88 lands in `dir` beside them. LC_ALL=C keeps the messages in the
// wording the tests compare.
RunResult repair(const d88test::TempDir& dir, const std::vector<Bytes>& dumps) {
    std::vector<std::string> args = {"--merge", "--repair-to=out.d88"};
    for (std::size_t k = 0; k < dumps.size(); ++k) {
        const std::string name = "dump" + std::to_string(k) + ".d88";
        d88test::writeFile(dir.file(name), dumps[k]);
        args.push_back(name);
    }
    return d88test::runProgram(PRALK_EXE, args, dir.path(), {"LC_ALL=C"});
}

TEST(RepairEdge, DisksLaidOutOtherwiseOrBlankAreRewrittenAsTheyAre) {
    Disk blank = d88test::standardDisk(80, 1, "BLANK");
    for (auto& [t, records] : blank.tracks) {
        for (Record& rec : records) {
            std::fill(rec.data.begin(), rec.data.end(), 0xE5);
        }
    }
    Disk extra = d88test::standardDisk(80, 1, "R17");
    // Copying the track's first record keeps its cylinder, head and size code. The new number 17
    // then adds one sector: 1280 + 1 = 1281.
    Record r17 = extra.tracks[3].front();
    r17.r = 17;
    r17.data = d88test::sectorPattern(7, 3, 17);
    extra.tracks[3].push_back(r17);
    Disk sparse = d88test::standardDisk(80, 1, "SPARSE");
    // Tracks 30, 33 and so on to 78 go, 17 in number, which takes 17 * 16 = 272 sectors off and
    // leaves 1008. The account is expected to count none of them as missing.
    for (int t = 30; t < 80; t += 3) {
        sparse.tracks.erase(t);
    }
    struct Case {
        const char* what;
        Disk disk;
        int sectors;
    };
    const Case cases[] = {
        {"26 sectors of 256 bytes", layout(26, 1), 2080},
        {"16 sectors of 512 bytes", layout(16, 2), 1280},
        {"every byte 0xE5", blank, 1280},
        {"a sector 17 on track 3", extra, 1281},
        {"tracks missing after track 29", sparse, 1280 - 17 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = d88test::buildDisk(c.disk);
        // The second dump's copy of the last sector of track 0 is damaged; the
        // first dump's clean copy wins.
        Disk hurt = c.disk;
        // Both the status and a data byte change, so taking this copy would show in the image as
        // well as in the account.
        hurt.tracks[0].back().status = 0xB0;
        hurt.tracks[0].back().data[5] ^= 0x40;
        for (const std::vector<Bytes>& dumps : {std::vector<Bytes>{image}, std::vector<Bytes>{image, image},
                                                std::vector<Bytes>{image, d88test::buildDisk(hurt)}}) {
            SCOPED_TRACE(std::to_string(dumps.size()) + " dumps");
            const d88test::TempDir dir;
            const RunResult r = repair(dir, dumps);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "writing ... out.d88\n");
            EXPECT_EQ(r.err, totalsLine(c.sectors, c.sectors, 0));
            // Comparing whole files also covers the header, the track table and the order of the
            // records, which the account does not speak of.
            EXPECT_TRUE(d88test::readFile(dir.file("out.d88")) == image);
        }
    }
}

TEST(RepairEdge, SectorsOfOneStateThatDoNotRunOnAreNotJoined) {
    struct Case {
        const char* what;
        std::vector<int> lost;  // sectors of track 2 missing from every dump
        std::string track;      // the account's line of track 2, after "pralk: out.d88: track 2: "
    };
    // A gap of one number is enough to end a range: with 2, 3 and 5 lost, sector 4 is clean, so
    // 2-3 is joined and 5 stands alone, and 16 - 3 = 13 sectors are clean.
    const Case cases[] = {
        {"two that run on and one apart", {2, 3, 5}, "1/0/2-3/1 missing, 1/0/5/1 missing; 13 of 16 clean"},
        {"every other one", {1, 3, 5}, "1/0/1/1 missing, 1/0/3/1 missing, 1/0/5/1 missing; 13 of 16 clean"},
        {"the first and the last", {1, 16}, "1/0/1/1 missing, 1/0/16/1 missing; 14 of 16 clean"},
        {"stored apart, numbered in a row", {9, 10, 11}, "1/0/9-11/1 missing; 13 of 16 clean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk d = d88test::standardDisk(80, 1);
        for (const int r : c.lost) {
            d88test::dropSector(d, 2, r);
        }
        const Bytes image = d88test::buildDisk(d);
        const d88test::TempDir dir;
        // The same image goes in twice, because a sector lost from one dump alone would be
        // supplied by the other and not be missing.
        const RunResult r = repair(dir, {image, image});
        EXPECT_EQ(r.status, 0);
        const auto lost = static_cast<int>(c.lost.size());
        EXPECT_EQ(r.err, "pralk: out.d88: track 2: " + c.track + "\n" + totalsLine(1280, 1280 - lost, lost));
    }
}

}  // namespace
