// SPDX-License-Identifier: MIT
// What the reader tells of a record beside its ID and data: density, deleted-data
// mark, the dump's status, a repeated ID; and the disk's write-protect flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/record_flags.h"
#include "tests/d88_writer.h"
#include "tests/reader_fixtures.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::OpenImage;
using d88test::Record;
using d88test::sector;
using d88test::sectorPattern;

// Each row pairs three raw bytes for a record's header with the answers expected of the reader.
// The answers are spelled out instead of computed, so the test does not repeat the reader's own
// rule for deleted data and errors.
struct FlagCase {
    const char* what;
    std::uint8_t density;
    std::uint8_t deleted;
    std::uint8_t status;
    bool deletedData;  // isDeleted()
    bool error;        // readWithError()
    const char* text;  // statusText()
};

// The status's high nibble decides: 0x05 has none and reads cleanly, 0x10 means deleted data and
// is no error, 0xA0 to 0xF0 are failures. Either the deleted byte or status 0x10 makes a record
// deleted, so a deleted byte with 0xB0 is both deleted and in error. A failure without a text of
// its own, such as 0xC3, is told in hex.
const FlagCase kFlagCases[] = {
    {"clean", 0x00, 0x00, 0x00, false, false, "read cleanly"},
    {"low nibble only", 0x00, 0x00, 0x05, false, false, "read cleanly"},
    {"deleted mark", 0x00, 0x10, 0x00, true, false, "read cleanly"},
    {"deleted status", 0x00, 0x00, 0x10, true, false, "deleted data"},
    {"deleted mark and status", 0x00, 0x10, 0x10, true, false, "deleted data"},
    {"single density", 0x40, 0x00, 0x00, false, false, "read cleanly"},
    {"ID CRC error", 0x00, 0x00, 0xA0, false, true, "ID CRC error"},
    {"data CRC error", 0x00, 0x00, 0xB0, false, true, "data CRC error"},
    {"data CRC error, deleted", 0x00, 0x10, 0xB0, true, true, "data CRC error"},
    {"no address mark", 0x00, 0x00, 0xE0, false, true, "no address mark"},
    {"no data mark", 0x00, 0x00, 0xF0, false, true, "no data mark"},
    {"another failure", 0x40, 0x00, 0xC3, false, true, "status 0xC3"},
};

// Track 4 holds sector 3 with the case's flags between two plain ones.
Disk diskWithFlags(const FlagCase& fc) {
    Disk disk;
    // Track 4 is cylinder 2, head 0 (track = 2 * C + H), and N = 1 means 256 bytes.
    for (int r = 2; r <= 4; ++r) {
        Record rec = sector(2, 0, r, 1, sectorPattern(1, 4, r));
        if (r == 3) {
            rec.density = fc.density;
            rec.deleted = fc.deleted;
            rec.status = fc.status;
        }
        disk.tracks[4].push_back(rec);
    }
    return disk;
}

TEST(RecordFlags, EveryReadTellsTheFlagsAndStillDeliversTheBytes) {
    for (const FlagCase& fc : kFlagCases) {
        SCOPED_TRACE(fc.what);
        OpenImage f(d88test::buildImage({diskWithFlags(fc)}));
        ASSERT_TRUE(f.image.selectDisk(0));
        Bytes got(256);
        d88::FoundSector found;
        // The arguments are the track, then C, H, R, N. An error status still returns the full 256
        // bytes; judging the flags is left to the caller.
        ASSERT_EQ(f.image.readSector(4, 2, 0, 3, 1, got.data(), 256, found), 256);
        EXPECT_EQ(got, sectorPattern(1, 4, 3)) << "the bytes do not depend on the flags";
        EXPECT_TRUE(found.found);
        EXPECT_FALSE(found.repeated);
        EXPECT_EQ(found.flags.density, fc.density);
        EXPECT_EQ(found.flags.deleted, fc.deleted);
        EXPECT_EQ(found.flags.status, fc.status);
        EXPECT_EQ(found.flags.dataLength, 256);
        EXPECT_EQ(found.flags.isDeleted(), fc.deletedData);
        EXPECT_EQ(found.flags.readWithError(), fc.error);
        // "status 0xC3" is 11 characters and a NUL, which fills this buffer exactly.
        char other[12];
        EXPECT_STREQ(d88::statusText(fc.status, other), fc.text);

        // The plain read is unchanged, and the listing carries the same flags.
        Bytes plain(256);
        EXPECT_EQ(f.image.readSector(4, 2, 0, 3, 1, plain.data(), 256), 256);
        EXPECT_EQ(plain, got);
        // Room for four with three records on the track: a result of 3 shows that the listing
        // ended with the track and not with the array.
        d88::SectorRecord records[4];
        ASSERT_EQ(f.image.listSectorRecords(4, records, 4), 3);
        EXPECT_EQ(records[1].r, 3);
        EXPECT_EQ(records[1].flags.status, fc.status);
        EXPECT_EQ(records[1].flags.density, fc.density);
        EXPECT_EQ(records[1].flags.deleted, fc.deleted);
        // The records on either side stay plain, so flags are not carried over from one record to
        // the next.
        EXPECT_TRUE(records[0].flags.isPlain());
        EXPECT_TRUE(records[2].flags.isPlain());
    }
}

TEST(RecordFlags, ARepeatedIdIsToldAndTheFirstRecordServes) {
    // Sector 5 twice, the second with other bytes and an error; sector 6 once
    // between them, sector 7 once after a record of another N.
    Disk disk;
    std::vector<Record>& track = disk.tracks[0];
    track.push_back(sector(0, 0, 5, 1, sectorPattern(1, 0, 5)));
    track.push_back(sector(0, 0, 6, 1, sectorPattern(1, 0, 6)));
    Record second = sector(0, 0, 5, 1, sectorPattern(2, 0, 5));
    // The error sits on the second record alone, so the status read back tells which of the two
    // was used.
    second.status = 0xB0;
    track.push_back(second);
    // N = 2 is 512 bytes. It lies ahead of the 256-byte sector 7, so a search that ignored N would
    // stop here and return the wrong data.
    track.push_back(sector(0, 0, 7, 2, sectorPattern(1, 0, 7, 512)));
    track.push_back(sector(0, 0, 7, 1, sectorPattern(1, 0, 7)));
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));

    Bytes got(256);
    d88::FoundSector found;
    ASSERT_EQ(f.image.readSector(0, 0, 0, 5, 1, got.data(), 256, found), 256);
    EXPECT_EQ(got, sectorPattern(1, 0, 5));
    // The twin lies two records after the match, so the search has to go on past the record it
    // delivers.
    EXPECT_TRUE(found.repeated);
    EXPECT_EQ(found.flags.status, 0) << "the first record's flags, not the second's";

    // `found` still says repeated from the call before; each read must set it anew.
    ASSERT_EQ(f.image.readSector(0, 0, 0, 6, 1, got.data(), 256, found), 256);
    EXPECT_FALSE(found.repeated);
    // The same C, H and R with another N is another sector.
    ASSERT_EQ(f.image.readSector(0, 0, 0, 7, 1, got.data(), 256, found), 256);
    EXPECT_FALSE(found.repeated);
    EXPECT_EQ(got, sectorPattern(1, 0, 7));
}

TEST(RecordFlags, ARecordWithoutDataIsFoundButDeliversNothing) {
    Disk disk;
    // The ID promises 256 bytes through N = 1, but the record holds none; the next one holds 100.
    disk.tracks[0].push_back(sector(0, 0, 1, 1, {}));
    disk.tracks[0].push_back(sector(0, 0, 2, 1, sectorPattern(1, 0, 2, 100)));
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    Bytes got(256);
    d88::FoundSector found;
    // A return of 0 is ambiguous: an empty record, an unknown sector and an absent track all give
    // it. Only `found.found` tells the first from the other two.
    EXPECT_EQ(f.image.readSector(0, 0, 0, 1, 1, got.data(), 256, found), 0);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.flags.dataLength, 0);
    // The result is what the record holds, neither the 256 of its N nor the room in the buffer.
    EXPECT_EQ(f.image.readSector(0, 0, 0, 2, 1, got.data(), 256, found), 100);
    EXPECT_EQ(found.flags.dataLength, 100);
    EXPECT_EQ(f.image.readSector(0, 0, 0, 3, 1, got.data(), 256, found), 0);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(f.image.readSector(1, 0, 0, 1, 1, got.data(), 256, found), 0) << "an absent track";
    EXPECT_FALSE(found.found);
}

TEST(RecordFlags, TheWalkForARepeatEndsWhereTheCountsSay) {
    // Three records that say the track holds two: the third, though it repeats
    // sector 1's ID, is not on the track.
    Disk disk;
    for (const int r : {1, 2, 1}) {
        Record rec = sector(0, 0, r, 1, sectorPattern(1, 0, r));
        // This sets the record count stored in the header apart from the number of records really
        // appended.
        rec.countField = 2;
        disk.tracks[0].push_back(rec);
    }
    OpenImage f(d88test::buildImage({disk}));
    ASSERT_TRUE(f.image.selectDisk(0));
    Bytes got(256);
    d88::FoundSector found;
    ASSERT_EQ(f.image.readSector(0, 0, 0, 1, 1, got.data(), 256, found), 256);
    EXPECT_FALSE(found.repeated);
    d88::SectorRecord records[4];
    // The listing obeys the same count as the search: two records, though a third follows and
    // there is room for four.
    EXPECT_EQ(f.image.listSectorRecords(0, records, 4), 2);
}

TEST(RecordFlags, TheListingStopsWhereListSectorIdsDoes) {
    d88::SectorRecord records[20];
    OpenImage f(d88test::buildImage({d88test::standardDisk(4, 1)}));
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_EQ(f.image.listSectorRecords(3, records, 20), 16);
    EXPECT_EQ(f.image.listSectorRecords(3, records, 5), 5) << "no more than the room given";
    EXPECT_EQ(f.image.listSectorRecords(3, records, 0), 0);
    EXPECT_EQ(f.image.listSectorRecords(9, records, 20), 0) << "an absent track";
    EXPECT_EQ(f.image.listSectorRecords(-1, records, 20), 0);
    // Four bytes for each sector in the order C, H, R, N, so 16 sectors fill 64 bytes.
    std::uint8_t ids[16 * 4];
    ASSERT_EQ(f.image.listSectorIds(3, ids, sizeof ids), 64);
    EXPECT_EQ(f.image.listSectorRecords(3, records, 20), 16);
    for (std::size_t k = 0; k < 16; ++k) {
        // Record k matches the four bytes from 4 * k; for k = 2 these are bytes 8 to 11.
        const std::uint8_t* id = ids + 4 * k;
        EXPECT_EQ(records[k].c, id[0]);
        EXPECT_EQ(records[k].h, id[1]);
        EXPECT_EQ(records[k].r, id[2]);
        EXPECT_EQ(records[k].n, id[3]);
        EXPECT_EQ(records[k].flags.dataLength, 256);
    }
}

TEST(WriteProtect, FollowsTheHeaderByteOfTheSelectedDisk) {
    Disk open = d88test::standardDisk(2, 1, "OPEN");
    Disk locked = d88test::standardDisk(2, 2, "LOCKED");
    locked.writeProtect = 0x10;
    OpenImage f(d88test::buildImage({open, locked}));
    EXPECT_FALSE(f.image.writeProtected()) << "no disk selected";
    ASSERT_TRUE(f.image.selectDisk(1));
    EXPECT_TRUE(f.image.writeProtected());
    ASSERT_TRUE(f.image.selectDisk(0));
    EXPECT_FALSE(f.image.writeProtected());
    // The protected disk is selected again first, so that the flag is set before the failing call;
    // otherwise a false afterwards would prove nothing.
    ASSERT_TRUE(f.image.selectDisk(1));
    // The image holds disks 0 and 1 only.
    EXPECT_FALSE(f.image.selectDisk(2));
    EXPECT_FALSE(f.image.writeProtected()) << "a failed selection clears it";
}

}  // namespace
