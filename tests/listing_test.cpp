// SPDX-License-Identifier: MIT
// Listing a track's sector IDs, and what the reader reports about the image and
// the selected disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/d88_writer.h"
#include "tests/reader_fixtures.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::OpenImage;
using d88test::Record;
using d88test::sector;
using d88test::sectorPattern;

// The filler byte listTrack() looks for after a call. The IDs built in these tests hold no 0xEE,
// so a listed entry can't be mistaken for filler.
constexpr std::uint8_t kUntouched = 0xEE;

// Lists `track` into a buffer of `room` bytes; gives the entries written and checks
// that nothing past them was touched.
Bytes listTrack(d88::D88Image& image, std::int32_t track, std::int32_t room) {
    // The 8 extra bytes leave space for two more entries, so a listing that overruns its room
    // shows up as changed filler inside the vector. They also keep the buffer non-empty when room
    // is 0.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(room) + 8, kUntouched);
    const std::int32_t got = image.listSectorIds(track, out.data(), room);
    EXPECT_EQ(got % 4, 0);
    EXPECT_LE(got, room);
    // The check starts at the returned length, not at room, so a partial entry counts as a failure
    // too: with room 10 and 8 bytes returned, bytes 8 to 17 must all still be filler.
    EXPECT_TRUE(std::all_of(out.begin() + got, out.end(), [](std::uint8_t b) { return b == kUntouched; }))
        << "wrote past the entries it returned";
    return Bytes(out.begin(), out.begin() + got);
}

// Flattens rows of C, H, R, N into the four bytes per entry that listTrack() gives back. Values
// are cut to a byte, so rows must stay within 0 to 255.
Bytes ids(std::initializer_list<std::array<int, 4>> entries) {
    Bytes out;
    for (const auto& e : entries) {
        for (const int b : e) {
            out.push_back(static_cast<std::uint8_t>(b));
        }
    }
    return out;
}

// Track 3 (C 1, H 1) of a standard disk stores sectors 1, 9, 2, 10, ... 8, 16.
Bytes standardTrack3Ids() {
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        // Even places count up from 1 and odd places from 9: i = 0, 1, 2, 3 gives 1, 9, 2, 10, and
        // i = 15 gives 15 / 2 + 9 = 16.
        const int r = i % 2 == 0 ? i / 2 + 1 : i / 2 + 9;
        out.insert(out.end(), {1, 1, static_cast<std::uint8_t>(r), 1});
    }
    return out;
}

TEST(ListSectorIds, GivesWholeEntriesInStorageOrderAsRoomAllows) {
    OpenImage f(d88test::buildImage({d88test::standardDisk(8, 1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    const Bytes all = standardTrack3Ids();
    struct RoomCase {
        std::int32_t room;
        std::size_t entries;
    };
    // Room is in bytes and an entry takes 4, so 63 holds 15 entries with 3 bytes left unused. With
    // 1000 the track's own 16 sectors are the limit. The first element names RoomCase because the
    // list's type is deduced from it.
    for (const RoomCase c : {RoomCase{0, 0}, {3, 0}, {4, 1}, {10, 2}, {63, 15}, {64, 16}, {1000, 16}}) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(listTrack(f.image, 3, c.room), Bytes(all.begin(), all.begin() + 4 * c.entries));
    }
}

TEST(ListSectorIds, StepsOverEachRecordByItsDataLength) {
    Disk disk;
    // C is 7 although the record lies on track 0, so the listing must give the ID as recorded
    // rather than one worked out from the track number.
    Record odd = sector(7, 0, 3, 1, sectorPattern(1, 0, 3));
    odd.lengthField = 100;  // the header, not N, says where the next record starts
    // The stored bytes have to match the 100 in the header, or the next record would not start
    // where the length field says. A reader stepping by N = 1, 256 bytes, would miss sector 4's
    // header.
    odd.data.resize(100);
    disk.tracks[0] = {
        sector(0, 0, 1, 2, sectorPattern(1, 0, 1, 512)),
        sector(0, 0, 2, 0, sectorPattern(1, 0, 2, 128)),
        odd,
        sector(0, 0, 4, 1, {}),
    };
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(listTrack(f.image, 0, 64), ids({{0, 0, 1, 2}, {0, 0, 2, 0}, {7, 0, 3, 1}, {0, 0, 4, 1}}));
}

// Each record's own count ends the listing; a count of 0 never does, so the listing
// goes on into whatever records follow in the file.
TEST(ListSectorIds, EndsWhereTheCountsSayButNotAtACountOf0) {
    struct CountCase {
        const char* what;
        std::vector<int> counts;  // track 0, records R 1, 2, ...; track 1 follows with two records
        Bytes expected;
    };
    // The rows fit a test for equality between a record's count and the entries listed so far. In
    // {4, 4, 1, 4} the third record says 1 when 3 are listed, so the listing goes on and ends at
    // the fourth, where 4 equals 4. A test for "at least" would stop one entry early.
    const CountCase cases[] = {
        {"the count of every record", {3, 3, 3}, ids({{0, 0, 1, 1}, {0, 0, 2, 1}, {0, 0, 3, 1}})},
        {"a count smaller than the records present", {2, 2, 2}, ids({{0, 0, 1, 1}, {0, 0, 2, 1}})},
        {"each record's own count decides", {1, 5, 5}, ids({{0, 0, 1, 1}})},
        {"a small count far into the track does not end it",
         {4, 4, 1, 4},
         ids({{0, 0, 1, 1}, {0, 0, 2, 1}, {0, 0, 3, 1}, {0, 0, 4, 1}})},
        {"a first record with count 0 is listed", {0, 2}, ids({{0, 0, 1, 1}, {0, 0, 2, 1}})},
        {"count 0 throughout runs on into the next track",
         {0, 0},
         ids({{0, 0, 1, 1}, {0, 0, 2, 1}, {0, 1, 1, 1}, {0, 1, 2, 1}})},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = d88test::diskWithCounts(c.counts);
        // H is 1 here, which tells these entries from track 0's when a listing runs on. Nothing
        // follows them in the file, and 400 bytes would hold 100 entries, so room is not what ends
        // that listing.
        disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
        OpenImage f(d88test::buildImage({disk}));
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(listTrack(f.image, 0, 400), c.expected);
    }
}

TEST(ListSectorIds, ListsNothingWhereReadSectorFindsNothing) {
    const Bytes good = d88test::buildImage({d88test::standardDisk(2, 1)});
    {
        OpenImage f(good);
        EXPECT_EQ(listTrack(f.image, 0, 64), Bytes()) << "before any selection";
        ASSERT_TRUE(f.image.selectDisk(0));
        // The disk has tracks 0 and 1 only: 2 and 163 are table entries without a track, while -1
        // and 164 lie outside the table.
        for (const std::int32_t track : {-1, 2, 163, 164}) {
            SCOPED_TRACE(track);
            EXPECT_EQ(listTrack(f.image, track, 64), Bytes());
        }
        EXPECT_FALSE(f.image.selectDisk(1));
        EXPECT_EQ(listTrack(f.image, 0, 64), Bytes()) << "after a failed selection";
        // Selecting again matters: the failed selection already left nothing to list, so without
        // this the check after closing would prove nothing.
        ASSERT_TRUE(f.image.selectDisk(0));
        ASSERT_TRUE(f.image.open(nullptr));
        EXPECT_EQ(listTrack(f.image, 0, 64), Bytes()) << "after close";
    }
    const auto size = static_cast<std::int32_t>(good.size());
    // The last value is the lowest 32-bit integer.
    for (const std::int32_t offset : {-1, size + 1, static_cast<std::int32_t>(0x80000000u)}) {
        SCOPED_TRACE(offset);
        Bytes bytes = good;
        d88test::putLe32(bytes, d88test::trackTableEntry(0), offset);
        OpenImage f(bytes);
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(listTrack(f.image, 0, 64), Bytes());
    }
}

// Track numbers just outside the table, on a disk that starts past 0 with a media
// byte other than 0: the fields around the table would read as offsets inside it.
TEST(ListSectorIds, TrackNumbersEndAt163OnEveryDisk) {
    Disk second = d88test::standardDisk(4, 2);
    second.media = 0x10;
    second.tracks[163] = {sector(81, 1, 1, 1, sectorPattern(2, 163, 1))};
    OpenImage f(d88test::buildImage({d88test::standardDisk(1, 1), second}));
    ASSERT_TRUE(f.image.selectDisk(1));
    // Shows that the table's last entry is readable, so the empty results below come from the
    // range limit and not from a disk that can't be read.
    EXPECT_EQ(listTrack(f.image, 163, 64), ids({{81, 1, 1, 1}}));
    for (const std::int32_t track : {-1, 164}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(listTrack(f.image, track, 64), Bytes());
    }
}

// A header cut short by the end of the file is not an entry.
TEST(ListSectorIds, ATruncatedFileListsOnlyWholeHeaders) {
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, sectorPattern(1, 0, 1)), sector(0, 0, 2, 1, sectorPattern(1, 0, 2))};
    const Bytes whole = d88test::buildImage({disk});
    // The second record is the last thing in the file, so its header starts 256 data bytes and one
    // header length before the end.
    const std::size_t secondHeader = whole.size() - 256 - d88test::kRecordHeaderBytes;
    struct Cut {
        std::size_t keep;
        Bytes expected;
    };
    // The second cut keeps the header but none of its data, and the sector is still listed; one
    // byte less and it is not. The last cut falls inside the first sector's data, whose header is
    // whole.
    const Cut cuts[] = {
        {whole.size(), ids({{0, 0, 1, 1}, {0, 0, 2, 1}})},
        {secondHeader + d88test::kRecordHeaderBytes, ids({{0, 0, 1, 1}, {0, 0, 2, 1}})},
        {secondHeader + d88test::kRecordHeaderBytes - 1, ids({{0, 0, 1, 1}})},
        {secondHeader - 100, ids({{0, 0, 1, 1}})},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.keep);
        OpenImage f(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.keep)));
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(listTrack(f.image, 0, 64), cut.expected);
    }
}

// ---------------------------------------------------------------------------
// The walk rules: the records each one walks on track 0, whose records R 1, 2, ...
// carry the given counts, with track 1's two records stored after them.

using d88::WalkRule;

struct Walked {
    std::vector<int> ids;  // R of each record walked, as listSectorRecords gives them
    std::int32_t count;
};

Walked walk(d88::D88Image& image, std::int32_t track, WalkRule rule) {
    d88::SectorRecord records[64];
    const std::int32_t count = image.listSectorRecords(track, records, 64, rule);
    Walked out{{}, count};
    for (std::int32_t k = 0; k < count; ++k) {
        out.ids.push_back(records[k].h * 100 + records[k].r);
    }
    // The walk that takes the data too walks the same records.
    std::int32_t bytes[64];
    static std::uint8_t data[64 * 0x10000];
    d88::SectorRecord again[64];
    EXPECT_EQ(image.readTrackRecords(track, again, bytes, 64, data, sizeof data, rule), count);
    return out;
}

// Track 1's records, named as walk() gives them (H 1 puts them past 100).
constexpr int kT1a = 101;
constexpr int kT1b = 102;

TEST(WalkRules, EachEndsTheTrackItsOwnWay) {
    struct RuleCase {
        const char* what;
        std::vector<int> counts;
        std::vector<int> byId, listing, rescue;
    };
    const RuleCase cases[] = {
        {"sound counts", {3, 3, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"a count of 0 in the middle", {3, 0, 3}, {1}, {1, 2, 3}, {1, 2, 3}},
        {"a count of 0 first", {0, 3, 3}, {}, {1, 2, 3}, {1, 2, 3}},
        {"a count too small", {1, 3, 3}, {1}, {1}, {1, 2, 3}},
        {"a count larger than the track", {9, 9, 9}, {1, 2, 3, kT1a, kT1b}, {1, 2, 3, kT1a, kT1b}, {1, 2, 3}},
        {"count 0 throughout", {0, 0, 0}, {}, {1, 2, 3, kT1a, kT1b}, {1, 2, 3}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = d88test::diskWithCounts(c.counts);
        disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
        OpenImage f(d88test::buildImage({disk}));
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(walk(f.image, 0, WalkRule::ById).ids, c.byId);
        EXPECT_EQ(walk(f.image, 0, WalkRule::Listing).ids, c.listing);
        EXPECT_EQ(walk(f.image, 0, WalkRule::Rescue).ids, c.rescue);
        // The calls without a rule keep the listing's walk.
        d88::SectorRecord records[64];
        EXPECT_EQ(f.image.listSectorRecords(0, records, 64), static_cast<std::int32_t>(c.listing.size()));
        // Track 1 is the disk's last: its counts (2) end it under every rule.
        EXPECT_EQ(walk(f.image, 1, WalkRule::Rescue).ids, (std::vector<int>{kT1a, kT1b}));
    }
}

// The last track of a disk ends at the disk's end under a rescue, though its
// counts would run on into the next disk's header; the tracks are bounded by
// their offsets, not by their order in the table.
TEST(WalkRules, ARescueEndsAtTheNextTrackByOffsetOrTheDiskEnd) {
    Disk disk = d88test::diskWithCounts({0, 0});
    disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
    for (Record& rec : disk.tracks[1]) {
        rec.countField = 0;
    }
    Bytes bytes = d88test::buildImage({disk, d88test::standardDisk(2, 2)});
    // Track 5 names track 0's records, stored first; track 0 names track 1's, stored last.
    const std::int32_t first = d88test::getLe32(bytes, d88test::trackTableEntry(0));
    const std::int32_t second = d88test::getLe32(bytes, d88test::trackTableEntry(1));
    d88test::putLe32(bytes, d88test::trackTableEntry(5), first);
    d88test::putLe32(bytes, d88test::trackTableEntry(0), second);
    d88test::putLe32(bytes, d88test::trackTableEntry(1), 0);
    OpenImage f(bytes);
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(walk(f.image, 5, WalkRule::Rescue).ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(walk(f.image, 0, WalkRule::Rescue).ids, (std::vector<int>{kT1a, kT1b}));
    const Walked listing = walk(f.image, 0, WalkRule::Listing);
    ASSERT_GT(listing.count, 2) << "the listing runs on past the disk's end";
    EXPECT_EQ(std::vector<int>(listing.ids.begin(), listing.ids.begin() + 2), (std::vector<int>{kT1a, kT1b}));
}

// A rescue takes a record only where its whole header lies before the next
// track's start: track 1 made to start `slack` bytes into its first record
// leaves track 0 that many bytes of that header.
TEST(WalkRules, ARescueTakesNoHeaderTheNextTrackCuts) {
    struct SlackCase {
        std::int32_t slack;
        std::vector<int> rescue;
    };
    constexpr auto kHeader = static_cast<std::int32_t>(d88test::kRecordHeaderBytes);
    const SlackCase cases[] = {
        {1, {1, 2, 3}},
        {kHeader - 1, {1, 2, 3}},
        {kHeader, {1, 2, 3, kT1a}},
    };
    for (const SlackCase& c : cases) {
        SCOPED_TRACE(c.slack);
        Disk disk = d88test::diskWithCounts({3, 3, 3});
        disk.tracks[1] = {sector(0, 1, 1, 1, sectorPattern(1, 1, 1)), sector(0, 1, 2, 1, sectorPattern(1, 1, 2))};
        Bytes bytes = d88test::buildImage({disk});
        const std::int32_t second = d88test::getLe32(bytes, d88test::trackTableEntry(1));
        d88test::putLe32(bytes, d88test::trackTableEntry(1), second + c.slack);
        OpenImage f(bytes);
        ASSERT_TRUE(f.image.selectDisk(0));
        EXPECT_EQ(walk(f.image, 0, WalkRule::Rescue).ids, c.rescue);
    }
}

// A writer with a 160-track table starts the first track where entries 160 to
// 163 would be: the rescue does not take those record bytes for track offsets.
// Here entry 160 holds the first record's ID (0, 0, 1, 0), that is 0x10000, an
// offset inside the first track.
TEST(WalkRules, ARescueReadsNoOffsetsInAShortTable) {
    Disk disk;
    for (int r = 1; r <= 40; ++r) {
        Record rec = sector(0, 0, r, 0, sectorPattern(1, 0, r, 2048));
        rec.countField = 0;
        disk.tracks[0].push_back(rec);
    }
    const Bytes full = d88test::buildImage({disk});
    ASSERT_EQ(d88test::getLe32(full, d88test::trackTableEntry(0)), static_cast<std::int32_t>(d88test::kHeaderBytes));
    constexpr std::size_t kShortHeader = 0x2A0;
    Bytes bytes = full;
    bytes.erase(bytes.begin() + kShortHeader, bytes.begin() + d88test::kHeaderBytes);
    d88test::putLe32(bytes, d88test::kDiskSizeField, static_cast<std::int32_t>(bytes.size()));
    d88test::putLe32(bytes, d88test::trackTableEntry(0), static_cast<std::int32_t>(kShortHeader));
    ASSERT_EQ(d88test::getLe32(bytes, d88test::trackTableEntry(160)), 0x10000);
    OpenImage f(bytes);
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(walk(f.image, 0, WalkRule::Rescue).count, 40);
}

// ---------------------------------------------------------------------------
// What the reader reports

struct Report {
    std::int32_t disks;
    std::int32_t selected;
    std::int32_t media;
    std::string name;
    bool operator==(const Report& o) const {
        return disks == o.disks && selected == o.selected && media == o.media && name == o.name;
    }
};

// GoogleTest finds this through the argument's namespace and prints the fields when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{disks " << r.disks << ", selected " << r.selected << ", media " << r.media << ", name \"" << r.name
              << "\"}";
}

Report reportOf(const d88::D88Image& image) {
    // The values fill Report by position, so their order must follow its members.
    return {image.diskCount(), image.selectedDisk(), image.mediaType(), image.diskName()};
}

TEST(Accessors, FollowOpenSelectionAndClose) {
    Disk a;
    a.name = "ALPHA";
    Disk b;
    b.name = "SIXTEEN CHARS OK";
    b.media = 0x10;
    Disk c;
    c.name = "HD";
    c.media = 0xFF;  // a media byte of 0xFF is 255, not the -1 of no selection
    Bytes bytes = d88test::buildImage({a, b, c});
    // Disk 1's name field has no terminator within its 16 characters.
    const std::size_t disk1 = d88test::kHeaderBytes;
    bytes[disk1 + 16] = 'X';

    d88::D88Image image;
    EXPECT_EQ(reportOf(image), (Report{0, -1, -1, ""})) << "never opened";

    OpenImage f(bytes);
    EXPECT_EQ(reportOf(f.image), (Report{3, -1, -1, ""})) << "opened";
    ASSERT_TRUE(f.image.selectDisk(2));
    EXPECT_EQ(reportOf(f.image), (Report{3, 2, 0xFF, "HD"}));
    ASSERT_TRUE(f.image.selectDisk(1));
    EXPECT_EQ(reportOf(f.image), (Report{3, 1, 0x10, "SIXTEEN CHARS OK"}));
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(reportOf(f.image), (Report{3, 0, 0x00, "ALPHA"})) << "a shorter name after a longer one";
    EXPECT_FALSE(f.image.selectDisk(3));
    // A failed selection drops the earlier one but leaves the image open, so the disk count stays
    // 3. Closing, below, takes it to 0.
    EXPECT_EQ(reportOf(f.image), (Report{3, -1, -1, ""})) << "after a failed selection";
    ASSERT_TRUE(f.image.selectDisk(1));
    ASSERT_TRUE(f.image.open(nullptr));
    EXPECT_EQ(reportOf(f.image), (Report{0, -1, -1, ""})) << "closed";
}

}  // namespace
