// SPDX-License-Identifier: MIT
// The reader on images built here: finding disks, selecting one, finding sectors
// by their ID, runs across sides and cylinders, and files that lie.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/d88_writer.h"
#include "tests/reader_fixtures.h"
#include "tests/test_support.h"

namespace {

using d88::D88Image;
using d88test::Bytes;
using d88test::Disk;
using d88test::OpenImage;
using d88test::Record;
using d88test::sector;
using d88test::sectorPattern;

// A disk whose track 0 holds one sector, R 1, with the pattern of `seed`; `extraTracks`
// more tracks make it larger.
Disk smallDisk(int seed, int extraTracks = 0) {
    Disk disk;
    disk.name = "DISK" + std::to_string(seed);
    disk.tracks[0].push_back(sector(0, 0, 1, 1, sectorPattern(seed, 0, 1)));
    for (int t = 1; t <= extraTracks; ++t) {
        disk.tracks[t].push_back(sector(0, 0, 1, 1, sectorPattern(seed, t, 1)));
    }
    return disk;
}

// The seed of the disk a reader serves, read back from track 0 sector 1; -1 when it
// delivers nothing.
int seedOf(D88Image& image) {
    std::uint8_t buf[256] = {};
    return image.readSector(0, 0, 0, 1, 1, buf, 256) == 256 ? buf[0] : -1;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

Bytes prefix(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Finding disks

struct ScanCase {
    const char* what;
    Bytes image;
    std::vector<int> seeds;  // the disk each found disk turns out to be, in order
};

// A disk whose size field is 0 or negative has no track inside it: found, but it
// serves no sector.
constexpr int kServesNothing = -1;

std::vector<ScanCase> scanCases() {
    Bytes sizeZero = d88test::buildDisk(smallDisk(7));
    d88test::putLe32(sizeZero, d88test::kDiskSizeField, 0);
    Bytes negativeSize = d88test::buildDisk(smallDisk(7));
    d88test::putLe32(negativeSize, d88test::kDiskSizeField, -1);
    Bytes hugeSize = d88test::buildDisk(smallDisk(7));
    d88test::putLe32(hugeSize, d88test::kDiskSizeField, 0x7FFFFFFF);
    std::vector<Disk> seventy;
    for (int i = 0; i < 70; ++i) {
        seventy.push_back(smallDisk(i));
    }
    std::vector<int> first64;
    for (int i = 0; i < 64; ++i) {
        first64.push_back(i);
    }
    return {
        {"one disk", d88test::buildImage({smallDisk(3)}), {3}},
        {"three disks of different sizes",
         d88test::buildImage({smallDisk(1, 4), smallDisk(2), smallDisk(3, 9)}),
         {1, 2, 3}},
        {"a trailing scrap shorter than a header",
         concat({d88test::buildImage({smallDisk(1), smallDisk(2)}), Bytes(d88test::kHeaderBytes - 1, 0x55)}),
         {1, 2}},
        {"a file shorter than a header", Bytes(d88test::kHeaderBytes - 1, 0), {}},
        {"an empty file", Bytes(), {}},
        {"disk size 0 finds the same disk up to the limit", sizeZero, std::vector<int>(64, kServesNothing)},
        {"more than 64 disks", d88test::buildImage(seventy), first64},
        {"a negative disk size ends the scan", negativeSize, {kServesNothing}},
        {"a disk size past the end of the file", hugeSize, {7}},
    };
}

TEST(DiskScan, FindsEachDiskWhereTheSizesSay) {
    for (const ScanCase& c : scanCases()) {
        SCOPED_TRACE(c.what);
        OpenImage f(c.image);
        ASSERT_TRUE(f.opened);
        const auto found = static_cast<std::int32_t>(c.seeds.size());
        EXPECT_EQ(f.image.diskCount(), found);
        for (std::int32_t k = 0; k < found; ++k) {
            ASSERT_TRUE(f.image.selectDisk(k)) << "disk " << k;
            EXPECT_EQ(seedOf(f.image), c.seeds[static_cast<std::size_t>(k)]) << "disk " << k;
        }
        EXPECT_FALSE(f.image.selectDisk(found));
        EXPECT_EQ(seedOf(f.image), -1);
    }
}

// An image cut short, say by an incomplete download: the file ends before a disk
// ends as its size field gives it. A trailing scrap after the last disk is no disk.
TEST(DiskScan, TellsADiskTheFileEndsInside) {
    const Bytes two = d88test::buildImage({smallDisk(1), smallDisk(2)});
    const Bytes first = d88test::buildDisk(smallDisk(1));
    Bytes hugeSize = d88test::buildDisk(smallDisk(7));
    d88test::putLe32(hugeSize, d88test::kDiskSizeField, 0x7FFFFFFF);
    struct {
        const char* what;
        Bytes image;
        std::vector<bool> cutShort;
    } const cases[] = {
        {"whole", two, {false, false}},
        {"a trailing scrap", concat({two, Bytes(d88test::kHeaderBytes - 1, 0x55)}), {false, false}},
        {"inside the only disk", Bytes(first.begin(), first.end() - 1), {true}},
        {"inside the second disk", Bytes(two.begin(), two.end() - 1), {false, true}},
        {"a size past the end", hugeSize, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenImage f(c.image);
        ASSERT_TRUE(f.opened);
        ASSERT_EQ(f.image.diskCount(), static_cast<std::int32_t>(c.cutShort.size()));
        EXPECT_EQ(f.image.fileSize(), static_cast<std::int64_t>(c.image.size()));
        for (std::int32_t k = 0; k < f.image.diskCount(); ++k) {
            EXPECT_EQ(f.image.diskCutShort(k), c.cutShort[static_cast<std::size_t>(k)]) << "disk " << k;
        }
        EXPECT_FALSE(f.image.diskCutShort(f.image.diskCount()));
        EXPECT_EQ(f.image.diskEnd(-1), -1);
    }
    EXPECT_EQ(OpenImage(two).image.diskEnd(1), static_cast<std::int64_t>(two.size()));
}

// A device's size is not known (fstat gives a block device, as any device, size
// 0): no disk on it is taken for one the file ends inside.
TEST(DiskScan, TellsNoSizeForADevice) {
    D88Image image;
    ASSERT_TRUE(image.open("/dev/zero"));
    ASSERT_GT(image.diskCount(), 0);
    EXPECT_EQ(image.fileSize(), -1);
    EXPECT_FALSE(image.diskCutShort(0));
}

TEST(DiskScan, OpenFailsForAMissingFile) {
    d88test::TempDir dir;
    D88Image image;
    EXPECT_FALSE(image.open(dir.file("absent.d88").c_str()));
    EXPECT_FALSE(image.selectDisk(0));
}

// ---------------------------------------------------------------------------
// Selecting a disk, and what a failed selection, a close or a reopen leaves

TEST(DiskSelection, NothingIsServedBeforeOpen) {
    D88Image image;
    std::uint8_t buf[256];
    EXPECT_FALSE(image.selectDisk(0));
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buf, 256), 0);
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 1, buf, 256), 0);
}

TEST(DiskSelection, NoDiskIsServedBeforeTheFirstSelection) {
    OpenImage f(d88test::buildImage({smallDisk(1)}));
    EXPECT_EQ(seedOf(f.image), -1);
}

TEST(DiskSelection, AFailedSelectionLeavesNoDiskSelected) {
    OpenImage f(d88test::buildImage({smallDisk(1), smallDisk(2)}));
    for (const std::int32_t bad : {-1, 2, 64, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(f.image.selectDisk(1));
        ASSERT_EQ(seedOf(f.image), 2);
        EXPECT_FALSE(f.image.selectDisk(bad));
        EXPECT_EQ(seedOf(f.image), -1);
    }
}

TEST(DiskSelection, ClosingEndsEveryRead) {
    OpenImage f(d88test::buildImage({smallDisk(1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_TRUE(f.image.open(nullptr));
    EXPECT_EQ(seedOf(f.image), -1);
    EXPECT_FALSE(f.image.selectDisk(0));
}

TEST(DiskSelection, OpeningAnotherFileForgetsTheEarlierDisk) {
    OpenImage f(d88test::buildImage({smallDisk(1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    // The second file has track 0 at another offset; the first file's table must not
    // be used on it.
    const std::string second = f.dir.file("second.d88");
    d88test::writeFile(second, d88test::buildImage({smallDisk(2, 3)}));
    ASSERT_TRUE(f.image.open(second.c_str()));
    EXPECT_EQ(f.image.diskCount(), 1);
    EXPECT_EQ(seedOf(f.image), -1);
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(seedOf(f.image), 2);

    // A path that cannot be opened still closes what was open.
    EXPECT_FALSE(f.image.open(f.dir.file("absent.d88").c_str()));
    EXPECT_FALSE(f.image.selectDisk(0));
    EXPECT_EQ(seedOf(f.image), -1);
}

// ---------------------------------------------------------------------------
// Telling a D88 disk header from another kind of file

struct SoundnessCase {
    const char* what;
    Bytes image;
    bool sound;
};

std::vector<SoundnessCase> soundnessCases() {
    const Bytes good = d88test::buildDisk(smallDisk(1, 3));
    // A table of 160 tracks: track 0 starts where entry 160 would be, so that entries
    // 160 to 163 hold its first record's header bytes.
    Bytes shortTable = good;
    shortTable.erase(shortTable.begin() + d88test::trackTableEntry(160),
                     shortTable.begin() + static_cast<std::ptrdiff_t>(d88test::kHeaderBytes));
    for (int t = 0; t <= 3; ++t) {
        const std::size_t entry = d88test::trackTableEntry(t);
        d88test::putLe32(shortTable, entry, d88test::getLe32(shortTable, entry) - 16);
    }
    d88test::putLe32(shortTable, d88test::kDiskSizeField, static_cast<std::int32_t>(shortTable.size()));
    Bytes sizeBelowTable = good;
    d88test::putLe32(sizeBelowTable, d88test::kDiskSizeField, 0x100);
    Bytes entryInHeader = good;
    d88test::putLe32(entryInHeader, d88test::trackTableEntry(2), 0x100);
    Bytes entryPastSize = good;
    d88test::putLe32(entryPastSize, d88test::trackTableEntry(159), static_cast<std::int32_t>(good.size()) + 1);
    Bytes negativeEntry = good;
    d88test::putLe32(negativeEntry, d88test::trackTableEntry(0), -16);
    // A track that would begin where the disk ends is empty, not out of the disk.
    Bytes entryAtSize = good;
    d88test::putLe32(entryAtSize, d88test::trackTableEntry(159), static_cast<std::int32_t>(good.size()));
    // The smallest disk a writer with a 160-track table makes: that table and no
    // track. The file goes on for a whole header, as the scan needs.
    Bytes shortTableOnly(d88test::kHeaderBytes, 0);
    d88test::putLe32(shortTableOnly, d88test::kDiskSizeField, static_cast<std::int32_t>(d88test::trackTableEntry(160)));
    // Entries past a 160-track table are not judged: they may be record bytes.
    Bytes junkInLastEntries = good;
    d88test::putLe32(junkInLastEntries, d88test::trackTableEntry(163), 0x7FFFFFFF);
    Bytes text;
    const std::string line = "This is a note, not a disk image; it is long enough to hold a header.\n";
    while (text.size() < 2 * d88test::kHeaderBytes) {
        text.insert(text.end(), line.begin(), line.end());
    }
    return {
        {"a disk with tracks", good, true},
        {"a disk of no tracks", d88test::buildDisk(Disk{}), true},
        {"a table of 160 tracks", shortTable, true},
        {"junk in the four entries past 160", junkInLastEntries, true},
        {"a table of 160 tracks and no track", shortTableOnly, true},
        {"a track entry equal to the disk's size", entryAtSize, true},
        {"a size smaller than the track table", sizeBelowTable, false},
        {"a track entry inside the header", entryInHeader, false},
        {"a track entry past the disk's size", entryPastSize, false},
        {"a negative track entry", negativeEntry, false},
        {"a text file", text, false},
    };
}

TEST(DiskSoundness, TellsAWritersHeaderFromOtherBytes) {
    for (const SoundnessCase& c : soundnessCases()) {
        SCOPED_TRACE(c.what);
        OpenImage f(c.image);
        ASSERT_TRUE(f.opened);
        EXPECT_FALSE(f.image.diskHeaderIsSound()) << "before any selection";
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(f.image.diskHeaderIsSound(), c.sound);
        EXPECT_FALSE(f.image.selectDisk(-1));
        EXPECT_FALSE(f.image.diskHeaderIsSound()) << "after a failed selection";
    }
}

// ---------------------------------------------------------------------------
// Finding a sector by its ID

// Track 5 (C 2, H 1): records in storage order, two of them with C, H, R equal and
// another N, one short, one whose ID does not follow the track's position.
Disk searchDisk() {
    Disk disk;
    disk.tracks[5] = {
        sector(2, 1, 3, 1, sectorPattern(1, 5, 3)),         //
        sector(2, 1, 1, 2, sectorPattern(1, 5, 101, 512)),  // R 1 with N 2
        sector(2, 1, 1, 1, sectorPattern(1, 5, 1)),         // R 1 with N 1
        sector(2, 1, 7, 1, sectorPattern(1, 5, 7, 128)),    // 128 bytes under N 1
        sector(9, 0, 4, 1, sectorPattern(1, 5, 4)),         // stored ID, not the track's
    };
    return disk;
}

struct SearchCase {
    const char* what;
    std::int32_t track, c, h, r, n, maxLength;
    Bytes expected;  // empty: not delivered
};

TEST(SectorSearch, MatchesAllFourIdBytes) {
    const SearchCase cases[] = {
        {"R 1 N 1 after a record with the same C H R", 5, 2, 1, 1, 1, 256, sectorPattern(1, 5, 1)},
        {"R 1 N 2", 5, 2, 1, 1, 2, 512, sectorPattern(1, 5, 101, 512)},
        {"R 1 with an N no record has", 5, 2, 1, 1, 0, 256, {}},
        {"the first record", 5, 2, 1, 3, 1, 256, sectorPattern(1, 5, 3)},
        {"the last record, by its stored ID", 5, 9, 0, 4, 1, 256, sectorPattern(1, 5, 4)},
        {"C differs", 5, 3, 1, 3, 1, 256, {}},
        {"H differs", 5, 2, 0, 3, 1, 256, {}},
        {"R the track lacks", 5, 2, 1, 9, 1, 256, {}},
        {"ID bytes compared as numbers, not truncated", 5, 2 + 256, 1, 3, 1, 256, {}},
        {"a data length below maxLength", 5, 2, 1, 7, 1, 256, sectorPattern(1, 5, 7, 128)},
        {"maxLength below the data length", 5, 2, 1, 3, 1, 100, prefix(sectorPattern(1, 5, 3), 100)},
        {"maxLength 0", 5, 2, 1, 3, 1, 0, {}},
        {"an absent track", 4, 2, 1, 3, 1, 256, {}},
        {"track -1", -1, 2, 1, 3, 1, 256, {}},
        {"track 164", 164, 2, 1, 3, 1, 256, {}},
    };
    OpenImage f(d88test::buildImage({searchDisk()}));
    ASSERT_TRUE(f.image.selectDisk(0));
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t buf[600];
        std::fill(std::begin(buf), std::end(buf), 0xEE);
        const std::int32_t got = f.image.readSector(c.track, c.c, c.h, c.r, c.n, buf, c.maxLength);
        ASSERT_EQ(got, static_cast<std::int32_t>(c.expected.size()));
        EXPECT_EQ(Bytes(buf, buf + got), c.expected);
        EXPECT_EQ(buf[got], 0xEE) << "wrote past what it delivered";
    }
}

// The walk: each record's own count ends it, and a count of 0 ends it at once.
TEST(SectorSearch, TheWalkEndsWhereTheCountsSay) {
    struct WalkCase {
        const char* what;
        std::vector<int> counts;  // count field of each record; records have R 1, 2, 3, ...
        int r;
        bool found;
    };
    const WalkCase cases[] = {
        {"the last counted record", {3, 3, 3}, 3, true},
        {"a record beyond the count", {2, 2, 2}, 3, false},
        {"a count of 0 in the first record hides even that record", {0, 3, 3}, 1, false},
        {"a count of 0 ends the walk before later records", {3, 0, 3}, 3, false},
        {"each record's own count decides", {1, 5, 5}, 2, false},
        {"a count larger than the records present", {9, 9, 9, 9}, 4, true},
        {"a small count far into the track does not end the walk", {4, 4, 1, 4}, 4, true},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = d88test::diskWithCounts(c.counts);
        OpenImage f(d88test::buildImage({disk}));
        ASSERT_TRUE(f.image.selectDisk(0));
        std::uint8_t buf[256];
        EXPECT_EQ(f.image.readSector(0, 0, 0, c.r, 1, buf, 256), c.found ? 256 : 0);
    }
}

// The read by ID under each walk rule, on track 0 (records R 1, 2, 3 with the
// given counts) followed by track 1 (two records, H 1): what each finds, and
// that a rescue never reads past where track 1 begins.
TEST(SectorSearch, EachWalkRuleFindsWhatItWalks) {
    using d88::WalkRule;
    struct RuleCase {
        const char* what;
        std::vector<int> counts;
        int h, r;  // the ID sought on track 0
        std::int32_t byId, listing, rescue;
    };
    const RuleCase cases[] = {
        {"a count of 0 in the middle hides what follows it from the plain read", {3, 0, 3}, 0, 3, 0, 256, 256},
        {"a count too small hides the rest from all but the rescue", {1, 3, 3}, 0, 2, 0, 0, 256},
        {"a count larger than the track runs into the next one", {9, 9, 9}, 1, 1, 256, 256, 0},
        {"count 0 throughout", {0, 0, 0}, 0, 1, 0, 256, 256},
        {"sound counts", {3, 3, 3}, 0, 2, 256, 256, 256},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = d88test::diskWithCounts(c.counts);
        disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
        OpenImage f(d88test::buildImage({disk}));
        ASSERT_TRUE(f.image.selectDisk(0));
        const std::pair<WalkRule, std::int32_t> expected[] = {
            {WalkRule::ById, c.byId}, {WalkRule::Listing, c.listing}, {WalkRule::Rescue, c.rescue}};
        for (const auto& [rule, bytes] : expected) {
            SCOPED_TRACE(static_cast<int>(rule));
            std::uint8_t buf[256];
            d88::FoundSector found;
            EXPECT_EQ(f.image.readSector(0, 0, c.h, c.r, 1, buf, 256, rule), bytes);
            EXPECT_EQ(f.image.readSector(0, 0, c.h, c.r, 1, buf, 256, found, rule), bytes);
            EXPECT_EQ(found.found, bytes > 0);
            EXPECT_EQ(f.image.recordOffset(0, 0, c.h, c.r, 1, rule) >= 0, bytes > 0);
        }
        // The calls without a rule keep the plain read's walk.
        std::uint8_t buf[256];
        EXPECT_EQ(f.image.readSector(0, 0, c.h, c.r, 1, buf, 256), c.byId);
    }
}

// A record whose length runs past the start of the next track: the plain read
// delivers all the file holds, the rescue only the bytes before the next track,
// as it would at the file's end.
TEST(SectorSearch, ARescueCutsARecordWhereTheNextTrackBegins) {
    using d88::WalkRule;
    Disk disk;
    Record longer = sector(0, 0, 2, 1, sectorPattern(1, 0, 2));
    longer.lengthField = 0x1000;
    disk.tracks[0] = {sector(0, 0, 1, 1, sectorPattern(1, 0, 1)), longer, sector(0, 0, 3, 1, sectorPattern(1, 0, 3))};
    disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
    const Bytes bytes = d88test::buildImage({disk});
    OpenImage f(bytes);
    ASSERT_TRUE(f.image.selectDisk(0));
    const auto track1 = static_cast<std::size_t>(d88test::getLe32(bytes, d88test::trackTableEntry(1)));
    const std::size_t data2 = d88test::kHeaderBytes + 2 * d88test::kRecordHeaderBytes + 256;
    static std::uint8_t buf[0x1000];
    const std::int32_t rescued = f.image.readSector(0, 0, 0, 2, 1, buf, 0x1000, WalkRule::Rescue);
    ASSERT_EQ(rescued, static_cast<std::int32_t>(track1 - data2));
    EXPECT_EQ(Bytes(buf, buf + rescued), slice(bytes, data2, track1 - data2));
    EXPECT_EQ(f.image.readSector(0, 0, 0, 2, 1, buf, 0x1000), static_cast<std::int32_t>(bytes.size() - data2));
    // The records it steps over are gone from every walk: the next header would
    // lie past the file's end, or past the track's bound.
    EXPECT_EQ(f.image.readSector(0, 0, 0, 3, 1, buf, 256, WalkRule::Rescue), 0);
    std::int32_t got[2];
    d88::SectorRecord records[2];
    static std::uint8_t data[0x2000];
    ASSERT_EQ(f.image.readTrackRecords(0, records, got, 2, data, sizeof data, WalkRule::Rescue), 2);
    EXPECT_EQ(got[1], rescued);
}

// Track-table entries that point nowhere inside the disk make the track absent,
// to reads and listings alike. Another disk follows, so that an entry at or just
// past the disk's size lands on its header or its sectors, not on the file's end.
TEST(SectorSearch, TrackOffsetsOutsideTheDiskAreAbsent) {
    const Bytes good = d88test::buildImage({smallDisk(1), smallDisk(2)});
    const auto size = static_cast<std::int32_t>(d88test::buildDisk(smallDisk(1)).size());
    const auto nextSector = size + static_cast<std::int32_t>(d88test::kHeaderBytes);
    for (const std::int32_t offset :
         {0, -1, -static_cast<std::int32_t>(d88test::kHeaderBytes), size, size + 1, nextSector,
          static_cast<std::int32_t>(0x7FFFFFFF), static_cast<std::int32_t>(0x80000000u)}) {
        SCOPED_TRACE(offset);
        Bytes bytes = good;
        d88test::putLe32(bytes, d88test::trackTableEntry(0), offset);
        OpenImage f(bytes);
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(seedOf(f.image), -1);
        std::uint8_t ids[64];
        EXPECT_EQ(f.image.listSectorIds(0, ids, sizeof ids), 0);
    }
}

// A file that ends inside a record delivers what arrived, never more.
TEST(SectorSearch, ATruncatedFileDeliversOnlyTheBytesThatArrived) {
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, sectorPattern(1, 0, 1)), sector(0, 0, 2, 1, sectorPattern(1, 0, 2))};
    const Bytes whole = d88test::buildImage({disk});
    const std::size_t secondData = whole.size() - 256;
    struct Cut {
        std::size_t keep;
        std::int32_t expected;
    };
    for (const Cut cut : {Cut{secondData + 100, 100}, Cut{secondData, 0}, Cut{secondData - 5, 0}}) {
        SCOPED_TRACE(cut.keep);
        OpenImage f(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.keep)));
        ASSERT_TRUE(f.image.selectDisk(0));
        std::uint8_t buf[256] = {};
        ASSERT_EQ(f.image.readSector(0, 0, 0, 2, 1, buf, 256), cut.expected);
        EXPECT_EQ(Bytes(buf, buf + cut.expected),
                  prefix(sectorPattern(1, 0, 2), static_cast<std::size_t>(cut.expected)));
    }
}

// ---------------------------------------------------------------------------
// Runs of sectors

// The sectors a run from (track, r) covers on a standard disk with 16 sectors a track,
// cut to `length` bytes.
Bytes standardRun(int seed, int track, int r, std::size_t length) {
    Bytes out;
    while (out.size() < length) {
        const Bytes s = sectorPattern(seed, track, r);
        out.insert(out.end(), s.begin(),
                   s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), length - out.size())));
        if (r == 16) {
            r = 1;
            ++track;
        } else {
            ++r;
        }
    }
    return out;
}

TEST(SectorRuns, StepAcrossSidesAndCylinders) {
    struct RunCase {
        const char* what;
        std::int32_t track, c, h, r, length;
    };
    const RunCase cases[] = {
        {"from head 0 to head 1 of cylinder 11", 22, 11, 0, 13, 1792},
        {"from head 1 to the next cylinder", 23, 11, 1, 15, 1024},
        {"several whole tracks", 2, 1, 0, 1, 16128},
        {"a last unit shorter than a sector", 0, 0, 0, 1, 300},
        {"one byte", 7, 3, 1, 16, 1},
    };
    OpenImage f(d88test::buildImage({d88test::standardDisk(80, 1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    f.image.setSectorRange(1, 16);
    static std::uint8_t buf[20000];
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(f.image.readSectors(c.track, c.c, c.h, c.r, 1, buf, c.length), c.length);
        EXPECT_EQ(Bytes(buf, buf + c.length), standardRun(1, c.track, c.r, static_cast<std::size_t>(c.length)));
    }
}

TEST(SectorRuns, ALengthOf0ReadsNothing) {
    OpenImage f(d88test::buildImage({d88test::standardDisk(2, 1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    std::uint8_t buf[1] = {0xEE};
    EXPECT_EQ(f.image.readSectors(0, 0, 0, 1, 1, buf, 0), 0);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST(SectorRuns, AMissingOrShortSectorEndsTheRunWithTheWholeUnitsBeforeIt) {
    Disk disk = d88test::standardDisk(4, 1);
    // Track 1: sector 3 holds 128 bytes. Track 2 lacks sector 5.
    for (Record& rec : disk.tracks[1]) {
        if (rec.r == 3) {
            rec.data.resize(128);
        }
    }
    auto& track2 = disk.tracks[2];
    track2.erase(std::remove_if(track2.begin(), track2.end(), [](const Record& rec) { return rec.r == 5; }),
                 track2.end());
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    static std::uint8_t buf[8192];

    std::fill(std::begin(buf), std::end(buf), 0xEE);
    ASSERT_EQ(f.image.readSectors(1, 0, 1, 1, 1, buf, 1024), 512);
    // The short sector's bytes are copied even though they are not counted.
    const Bytes third = sectorPattern(1, 1, 3, 128);
    EXPECT_EQ(Bytes(buf + 512, buf + 640), third);
    EXPECT_EQ(buf[640], 0xEE);

    ASSERT_EQ(f.image.readSectors(1, 0, 1, 5, 1, buf, 8192), 12 * 256 + 4 * 256);
    EXPECT_EQ(Bytes(buf, buf + 4096), standardRun(1, 1, 5, 4096));
}

TEST(SectorRuns, StepByTheSectorRangeGiven) {
    // Sectors numbered 0 to 3 on each track.
    Disk disk;
    for (int t = 0; t < 3; ++t) {
        for (int r = 0; r < 4; ++r) {
            disk.tracks[t].push_back(sector(t / 2, t % 2, r, 1, sectorPattern(1, t, r)));
        }
    }
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    f.image.setSectorRange(0, 3);
    static std::uint8_t buf[256 * 6];
    ASSERT_EQ(f.image.readSectors(0, 0, 0, 2, 1, buf, 256 * 6), 256 * 6);
    Bytes want;
    for (const auto& [t, r] : {std::pair{0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}) {
        const Bytes s = sectorPattern(1, t, r);
        want.insert(want.end(), s.begin(), s.end());
    }
    EXPECT_EQ(Bytes(buf, buf + sizeof buf), want);
}

TEST(SectorRuns, ARunStartingPastTheLastSectorNeverWraps) {
    Disk disk = d88test::standardDisk(2, 1);
    disk.tracks[0].push_back(sector(0, 0, 17, 1, sectorPattern(1, 0, 17)));
    disk.tracks[0].push_back(sector(0, 0, 18, 1, sectorPattern(1, 0, 18)));
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    f.image.setSectorRange(1, 16);
    std::uint8_t buf[256 * 4];
    EXPECT_EQ(f.image.readSectors(0, 0, 0, 17, 1, buf, sizeof buf), 512);
}

// ---------------------------------------------------------------------------
// Positions past 2 GiB: a sparse file whose second disk starts just below 2^31, so
// that its tracks lie beyond what 32 bits can hold.

TEST(CorruptImages, PositionsBeyond32BitsAreComputedExactly) {
    d88test::TempDir dir;
    const std::string path = dir.file("large.d88");
    const std::int32_t secondDisk = 0x7FFFFD00;
    Bytes first = d88test::buildDisk(smallDisk(1));
    d88test::putLe32(first, d88test::kDiskSizeField, secondDisk);
    Disk far;
    far.tracks[0].push_back(sector(0, 0, 1, 1, sectorPattern(2, 0, 1)));
    Bytes second = d88test::buildDisk(far);
    // Track 0 at 0x1000 from the disk start: file offset 0x80000D00.
    Bytes moved(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(d88test::kHeaderBytes));
    d88test::putLe32(moved, d88test::trackTableEntry(0), 0x1000);
    d88test::putLe32(moved, d88test::kDiskSizeField, 0x7FFFFFFF);
    const Bytes track(second.begin() + static_cast<std::ptrdiff_t>(d88test::kHeaderBytes), second.end());

    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), out), first.size());
    ASSERT_EQ(std::fseek(out, secondDisk, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(moved.data(), 1, moved.size(), out), moved.size());
    ASSERT_EQ(std::fseek(out, static_cast<long>(secondDisk) + 0x1000, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(track.data(), 1, track.size(), out), track.size());
    ASSERT_EQ(std::fclose(out), 0);

    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_EQ(seedOf(image), 2);
    // The second disk's size points past 2^32: the scan ends after it.
    EXPECT_FALSE(image.selectDisk(2));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(seedOf(image), 1);
}

// A disk can start at 2^31 - 1 at the latest: the scan finds one there and none
// at 2^31, though a whole header lies there too.
TEST(CorruptImages, TheScanReachesTheLastDiskOffsetAndNoFurther) {
    d88test::TempDir dir;
    const std::string path = dir.file("edge.d88");
    const std::int32_t lastStart = 0x7FFFFFFF;
    Bytes first = d88test::buildDisk(smallDisk(1));
    d88test::putLe32(first, d88test::kDiskSizeField, lastStart);
    Disk edge;
    edge.name = "EDGE";
    edge.media = 0x20;
    Bytes second = d88test::buildDisk(edge);
    d88test::putLe32(second, d88test::kDiskSizeField, 1);  // the next disk at 2^31

    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), out), first.size());
    ASSERT_EQ(std::fseek(out, lastStart, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(second.data(), 1, second.size(), out), second.size());
    ASSERT_EQ(std::fputc(0, out), 0);  // completes the header at 2^31
    ASSERT_EQ(std::fclose(out), 0);

    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_STREQ(image.diskName(), "EDGE");
    EXPECT_EQ(image.mediaType(), 0x20);
}

TEST(CorruptImages, RecordChainsRunningPastTheFileEndTheWalk) {
    Disk disk;
    Record huge = sector(0, 0, 1, 1, sectorPattern(1, 0, 1));
    huge.lengthField = 0xFFFF;  // claims far more data than the file holds
    huge.countField = 0xFFFF;
    disk.tracks[0] = {huge, sector(0, 0, 2, 1, sectorPattern(1, 0, 2))};
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    std::uint8_t buf[256];
    EXPECT_EQ(f.image.readSector(0, 0, 0, 2, 1, buf, 256), 0);
    static std::uint8_t big[0x10000];
    // The first record's data runs to the end of the file: only what is there.
    EXPECT_EQ(f.image.readSector(0, 0, 0, 1, 1, big, 0xFFFF), 256 + 16 + 256);
}

// ---------------------------------------------------------------------------
// The file under the reader: where the stream stands after reads the window does
// not serve.

Bytes filePattern(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return out;
}

TEST(ImageFile, AReadLargerThanTheWindowGivesTheSameBytesTwice) {
    const Bytes content = filePattern(100000);
    d88test::TempDir dir;
    d88test::writeFile(dir.file("big"), content);
    d88::ImageFile file;
    ASSERT_TRUE(file.open(dir.file("big").c_str()));
    constexpr std::int32_t kLarge = d88::ImageFile::kWindowSize + 7000;
    std::vector<std::uint8_t> buf(kLarge);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(file.readAt(1000, buf.data(), kLarge), kLarge);
        EXPECT_EQ(Bytes(buf.begin(), buf.end()), slice(content, 1000, kLarge));
    }
}

// Opens, through /proc/self/fd, a pipe that holds `content` and nothing more: all
// of it in the pipe's buffer at once, or the test fails rather than hangs.
bool openPipeHolding(const Bytes& content, d88::ImageFile& file) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const bool written = fcntl(fds[1], F_SETFL, O_NONBLOCK) == 0 &&
                         write(fds[1], content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fds[1]);
    const bool opened = written && file.open(("/proc/self/fd/" + std::to_string(fds[0])).c_str());
    close(fds[0]);
    return opened;
}

// A pipe, reached by name through /proc/self/fd, cannot seek: reads where the
// stream stands and reads inside the window still work; a jump gives nothing
// rather than the bytes where the stream stands.
TEST(ImageFile, OnAFileThatCannotSeekAJumpDeliversNothing) {
    const Bytes content = filePattern(50000);
    d88::ImageFile file;
    ASSERT_TRUE(openPipeHolding(content, file));

    constexpr std::int32_t kWindow = d88::ImageFile::kWindowSize;
    std::uint8_t buf[64];
    ASSERT_EQ(file.readAt(0, buf, 64), 64);
    EXPECT_EQ(Bytes(buf, buf + 64), slice(content, 0, 64));
    ASSERT_EQ(file.readAt(kWindow - 64, buf, 64), 64) << "the window's last bytes";
    EXPECT_EQ(Bytes(buf, buf + 64), slice(content, kWindow - 64, 64));
    EXPECT_EQ(file.readAt(kWindow + 1000, buf, 64), 0) << "a jump past where the stream stands";
    // That is a failing file, not its end.
    EXPECT_EQ(file.errors().count, 1);
    EXPECT_EQ(file.errors().lastErrno, ESPIPE);
    ASSERT_EQ(file.readAt(100, buf, 64), 64) << "the window after the failed jump";
    EXPECT_EQ(Bytes(buf, buf + 64), slice(content, 100, 64));
}

// A fill a little past where the stream stands reads on rather than seeking, so a
// walk from track to track costs one system call a window: on a file that cannot
// seek, such a step still delivers, and the window then starts where the stream stood.
TEST(ImageFile, AShortStepPastTheWindowReadsOnWithoutASeek) {
    const Bytes content = filePattern(65536);  // what a pipe holds at once
    d88::ImageFile file;
    ASSERT_TRUE(openPipeHolding(content, file));

    constexpr std::int32_t kWindow = d88::ImageFile::kWindowSize;
    constexpr std::int32_t kStep = d88::ImageFile::kReadOnLimit;
    std::uint8_t buf[64];
    ASSERT_EQ(file.readAt(0, buf, 64), 64);
    ASSERT_EQ(file.readAt(kWindow + kStep, buf, 64), 64);
    EXPECT_EQ(Bytes(buf, buf + 64), slice(content, kWindow + kStep, 64));
    EXPECT_EQ(file.errors().count, 0);
    // The bytes the step passed over are in the window too.
    ASSERT_EQ(file.readAt(kWindow, buf, 64), 64);
    EXPECT_EQ(Bytes(buf, buf + 64), slice(content, kWindow, 64));
    // One byte further than the limit past where the stream stands is a seek,
    // which a pipe refuses.
    EXPECT_EQ(file.readAt(2 * kWindow + kStep + 1, buf, 64), 0);
    EXPECT_EQ(file.errors().lastErrno, ESPIPE);
}

// A read on must still hold the whole read asked for: a read of nearly a window a
// short step past the stream's place gets all its bytes, not the window's rest.
TEST(ImageFile, AReadOnNeverCutsALargeReadShort) {
    const Bytes content = filePattern(std::size_t{4} * d88::ImageFile::kWindowSize);
    d88test::TempDir dir;
    d88test::writeFile(dir.file("f"), content);
    d88::ImageFile file;
    ASSERT_TRUE(file.open(dir.file("f").c_str()));
    constexpr std::int32_t kWindow = d88::ImageFile::kWindowSize;
    constexpr std::int32_t kStep = d88::ImageFile::kReadOnLimit;
    std::vector<std::uint8_t> buf(kWindow);
    ASSERT_EQ(file.readAt(0, buf.data(), 64), 64);
    ASSERT_EQ(file.readAt(kWindow + kStep, buf.data(), kWindow), kWindow);
    EXPECT_EQ(Bytes(buf.begin(), buf.end()), slice(content, kWindow + kStep, kWindow));
    ASSERT_EQ(file.readAt(2 * kWindow + 2 * kStep + 8, buf.data(), kWindow - 16), kWindow - 16);
    EXPECT_EQ(Bytes(buf.begin(), buf.end() - 16), slice(content, 2 * kWindow + 2 * kStep + 8, kWindow - 16));
}

// ---------------------------------------------------------------------------
// Errors of the file, apart from its end

// The end of the file, however a read runs into it, is no error; a file that
// fails to read is, and its errno is kept.
TEST(IoErrors, AreToldApartFromTheEndOfTheFile) {
    OpenImage f(d88test::buildImage({smallDisk(1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    static std::uint8_t big[0x10000];
    EXPECT_EQ(f.image.readSector(0, 0, 0, 1, 1, big, 0xFFFF), 256);
    EXPECT_EQ(f.image.readSector(0, 0, 0, 2, 1, big, 256), 0);
    EXPECT_EQ(f.image.ioErrors().count, 0);

    // A folder opens as a stream here, and every read of it fails.
    D88Image folder;
    ASSERT_TRUE(folder.open(f.dir.path().c_str()));
    EXPECT_EQ(folder.diskCount(), 0);
    EXPECT_GE(folder.ioErrors().count, 1);
    EXPECT_EQ(folder.ioErrors().lastErrno, EISDIR);
    // A new file starts with none.
    ASSERT_TRUE(folder.open(f.path.c_str()));
    EXPECT_EQ(folder.ioErrors().count, 0);
    EXPECT_EQ(folder.diskCount(), 1);
}

// A read larger than the window goes to the file on its own path; its failure
// counts as one too, every time, and is not taken for the end of the file.
TEST(IoErrors, AFailingReadLargerThanTheWindowIsCounted) {
    d88test::TempDir dir;
    d88::ImageFile file;
    ASSERT_TRUE(file.open(dir.path().c_str()));  // every read of a folder fails
    std::vector<std::uint8_t> buf(d88::ImageFile::kWindowSize + 1000);
    const auto length = static_cast<std::int32_t>(buf.size());
    for (const std::int32_t expected : {1, 2}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(file.readAt(0, buf.data(), length), 0);
        EXPECT_EQ(file.errors().count, expected);
        EXPECT_EQ(file.errors().lastErrno, EISDIR);
    }
}

}  // namespace
