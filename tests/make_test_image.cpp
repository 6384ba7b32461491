// SPDX-License-Identifier: MIT
// Writes the images the browser page is tried on, with the tests' own writer:
//   damaged          the sample's disk 0 with two sectors gone and one cut short:
//                    PCMDAT's run breaks off at the missing track 14 sector 5,
//                    MUS03's first sector (track 22 sector 13) is gone, so the cut
//                    skips that file, and MUS05's run stops at track 23 sector 12,
//                    which holds 100 of its 256 bytes
//   two-disks        two full disks with different data, so that each file tells
//                    which disk it came from
//   status-XX        a full disk on which PROG's track 3 sector 7 and MUS02's
//                    track 22 sector 6 were dumped with status byte 0xXX (hex)
//   status-e0-empty  the same with status 0xE0 (no address mark) and no data bytes,
//                    as dumping tools store a sector they could not find
//   deleted          those two sectors with a deleted-data mark (status 0x10)
//   deleted-b0       a deleted-data mark and a data CRC error together
//   density-40       those two sectors recorded in single density
//   repeated         a second record with track 3 sector 7's ID, other bytes, right
//                    after the first
//   write-protect    a full disk with the write-protect flag set
//   stray-entry      a full disk whose track table has one entry (track 100) that
//                    points past the end of the disk
//   lost-tracks      the sample's disk 0 without tracks 1, 2, 13 and 20 to 26, so
//                    that no file's first sector is there but PROG's and PCMDAT's
//                    later ones are, and with track 100's entry pointing far past
//                    the end of the disk: no D88 image alone, but a dump a merge
//                    (or --salvage) takes in
// Disks laid out otherwise than the plan reads, or blank:
//   layout-26x256    80 tracks of 26 sectors of 256 bytes
//   layout-16x512    80 tracks of 16 sectors of 512 bytes
//   layout-r17       a full disk with a sector 17 on track 3
//   layout-other-c   a full disk with two records of cylinder 40 on track 3 (copy
//                    protection adds such; they do not count)
//   blank-e5         a full disk whose every byte is 0xE5, as a format leaves it
//   zero-file        a full disk on which MUS10's sectors hold only zeros
// Disks the cut writes some file of, or any, not at all:
//   short-first      the sample's disk 0 with PCMDAT's first sector (track 13
//                    sector 1) holding only 100 of its 256 bytes: the cut skips
//                    PCMDAT, which --salvage would recover
//   absent-track     the sample's disk 0 without track 22, where MUS02 and MUS03
//                    begin and MUS01 ends
//   scattered-holes  the sample's disk 0 without every other sector of tracks 13
//                    to 16, inside PCMDAT: more holes than a line lists
//   unformatted      a disk header and no track at all
//   other-disk       a full disk with other data than the sample's: a dump of
//                    another disk
// Dumps of one disk (the sample's disk 0) for a merge, each damaged elsewhere:
//   merge-1          track 3 sector 7 gone, track 14 sector 5 read with a data CRC
//                    error and two bytes wrong, track 23 sector 12 with a data CRC
//                    error, track 21 absent
//   merge-2          track 2 sector 1 gone, track 23 sector 12 cut to 100 bytes, a
//                    second record with track 4 sector 3's ID and other bytes
//                    before the right one, track 22 sector 6 with a data CRC error
//   merge-3          track 14 sector 5 and track 21 sector 9 gone, track 2 sector 1
//                    with a data CRC error
//                    (every sector has a clean copy in one of the three)
//   vote-1, -2, -3   track 3 sector 7 read with a data CRC error in each, each with
//                    another byte wrong: a vote of the three gives the right bytes
//   contested        track 3 sector 7 read cleanly but with other bytes: against
//                    the sample, two clean copies that differ
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tests/d88_writer.h"

namespace {

// The two sectors the record-flag images mark: one inside PROG, one inside MUS02.
struct Place {
    int track;
    int r;
};
constexpr Place kMarked[] = {{3, 7}, {22, 6}};

d88test::Record& recordOf(d88test::Disk& disk, int track, int r) {
    for (d88test::Record& rec : disk.tracks.at(track)) {
        if (rec.r == r) {
            return rec;
        }
    }
    std::fprintf(stderr, "make_test_image: no sector %d on track %d\n", r, track);
    std::exit(1);
}

template <typename Mark>
d88test::Disk marked(const std::string& name, Mark mark) {
    d88test::Disk disk = d88test::standardDisk(80, 1, name);
    for (const Place& p : kMarked) {
        mark(recordOf(disk, p.track, p.r));
    }
    return disk;
}

// "status-b0" and the like: the status byte, or -1.
int statusOfKind(const std::string& kind) {
    if (kind.size() != 9 || kind.compare(0, 7, "status-") != 0) {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(kind.c_str() + 7, &end, 16);
    return *end == '\0' ? static_cast<int>(value) : -1;
}

bool makeDisk(const std::string& kind, std::vector<d88test::Disk>& disks) {
    if (kind == "damaged") {
        d88test::Disk disk = d88test::standardDisk(80, 1, "DAMAGED");
        d88test::dropSector(disk, 14, 5);
        d88test::dropSector(disk, 22, 13);
        recordOf(disk, 23, 12).data.resize(100);
        disks = {disk};
    } else if (kind == "two-disks") {
        disks = {d88test::standardDisk(80, 1, "FIRST DISK"), d88test::standardDisk(80, 5, "SECOND DISK")};
    } else if (const int status = statusOfKind(kind); status >= 0) {
        disks = {marked(kind, [&](d88test::Record& rec) { rec.status = static_cast<std::uint8_t>(status); })};
    } else if (kind == "status-e0-empty") {
        disks = {marked(kind, [](d88test::Record& rec) {
            rec.status = 0xE0;
            rec.data.clear();
        })};
    } else if (kind == "deleted") {
        disks = {marked(kind, [](d88test::Record& rec) {
            rec.deleted = 0x10;
            rec.status = 0x10;
        })};
    } else if (kind == "deleted-b0") {
        disks = {marked(kind, [](d88test::Record& rec) {
            rec.deleted = 0x10;
            rec.status = 0xB0;
        })};
    } else if (kind == "density-40") {
        disks = {marked(kind, [](d88test::Record& rec) { rec.density = 0x40; })};
    } else if (kind == "repeated") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        std::vector<d88test::Record>& records = disk.tracks.at(kMarked[0].track);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].r == kMarked[0].r) {
                d88test::Record second = records[i];
                second.data = d88test::sectorPattern(9, kMarked[0].track, kMarked[0].r);
                records.insert(records.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
                break;
            }
        }
        disks = {disk};
    } else if (kind == "merge-1") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        d88test::dropSector(disk, 3, 7);
        d88test::Record& bad = recordOf(disk, 14, 5);
        bad.status = 0xB0;
        bad.data[0] ^= 0xFF;
        bad.data[200] ^= 0x01;
        recordOf(disk, 23, 12).status = 0xB0;
        disk.tracks.erase(21);
        disks = {disk};
    } else if (kind == "merge-2") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        d88test::dropSector(disk, 2, 1);
        recordOf(disk, 23, 12).data.resize(100);
        recordOf(disk, 22, 6).status = 0xB0;
        std::vector<d88test::Record>& track = disk.tracks.at(4);
        for (std::size_t i = 0; i < track.size(); ++i) {
            if (track[i].r == 3) {
                d88test::Record wrong = track[i];
                wrong.data = d88test::sectorPattern(9, 4, 3);
                track.insert(track.begin() + static_cast<std::ptrdiff_t>(i), wrong);
                break;
            }
        }
        disks = {disk};
    } else if (kind == "merge-3") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        d88test::dropSector(disk, 14, 5);
        d88test::dropSector(disk, 21, 9);
        recordOf(disk, 2, 1).status = 0xB0;
        disks = {disk};
    } else if (kind == "vote-1" || kind == "vote-2" || kind == "vote-3") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        d88test::Record& bad = recordOf(disk, 3, 7);
        bad.status = 0xB0;
        bad.data[static_cast<std::size_t>(kind.back() - '0') * 40] ^= 0x5A;
        disks = {disk};
    } else if (kind == "contested") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        recordOf(disk, 3, 7).data[17] ^= 0x80;
        disks = {disk};
    } else if (kind == "layout-26x256" || kind == "layout-16x512") {
        const bool wide = kind == "layout-16x512";
        d88test::Disk disk;
        disk.name = kind;
        for (int t = 0; t < 80; ++t) {
            for (int r = 1; r <= (wide ? 16 : 26); ++r) {
                d88test::Record rec;
                rec.c = static_cast<std::uint8_t>(t / 2);
                rec.h = static_cast<std::uint8_t>(t % 2);
                rec.r = static_cast<std::uint8_t>(r);
                rec.n = wide ? 2 : 1;
                rec.data = d88test::sectorPattern(1, t, r, wide ? 512 : 256);
                disk.tracks[t].push_back(rec);
            }
        }
        disks = {disk};
    } else if (kind == "layout-r17" || kind == "layout-other-c") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        std::vector<d88test::Record>& track = disk.tracks.at(3);
        d88test::Record extra = track.front();
        extra.data = d88test::sectorPattern(7, 3, 17);
        if (kind == "layout-r17") {
            extra.r = 17;
            track.push_back(extra);
        } else {
            extra.c = 40;
            track.push_back(extra);
            extra.r = 2;
            track.push_back(extra);
        }
        disks = {disk};
    } else if (kind == "blank-e5" || kind == "zero-file") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        for (auto& [t, records] : disk.tracks) {
            for (d88test::Record& rec : records) {
                if (kind == "blank-e5") {
                    std::fill(rec.data.begin(), rec.data.end(), 0xE5);
                } else if (t == 26 && rec.r <= 8) {
                    std::fill(rec.data.begin(), rec.data.end(), 0);
                }
            }
        }
        disks = {disk};
    } else if (kind == "short-first") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        recordOf(disk, 13, 1).data.resize(100);
        disks = {disk};
    } else if (kind == "absent-track") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        disk.tracks.erase(22);
        disks = {disk};
    } else if (kind == "scattered-holes") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        for (int t = 13; t <= 16; ++t) {
            for (int r = 2; r <= 16; r += 2) {
                d88test::dropSector(disk, t, r);
            }
        }
        disks = {disk};
    } else if (kind == "unformatted") {
        d88test::Disk disk;
        disk.name = kind;
        disks = {disk};
    } else if (kind == "other-disk") {
        disks = {d88test::standardDisk(80, 7, kind)};
    } else if (kind == "write-protect") {
        d88test::Disk disk = d88test::standardDisk(80, 1, kind);
        disk.writeProtect = 0x10;
        disks = {disk};
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: make_test_image KIND OUTPUT.d88\n", stderr);
        return 1;
    }
    try {
        const std::string kind = argv[1];
        std::vector<d88test::Disk> disks;
        if (kind == "stray-entry") {
            d88test::Bytes image = d88test::buildImage({d88test::standardDisk(80, 1, kind)});
            const std::int32_t size = d88test::getLe32(image, d88test::kDiskSizeField);
            d88test::putLe32(image, d88test::trackTableEntry(100), size + 0x1000);
            d88test::writeFile(argv[2], image);
            return 0;
        }
        if (kind == "lost-tracks") {
            d88test::Disk disk = d88test::standardDisk(80, 1, kind);
            for (const int t : {1, 2, 13, 20, 21, 22, 23, 24, 25, 26}) {
                disk.tracks.erase(t);
            }
            d88test::Bytes image = d88test::buildImage({disk});
            d88test::putLe32(image, d88test::trackTableEntry(100), 0x7FFFFFF0);
            d88test::writeFile(argv[2], image);
            return 0;
        }
        if (!makeDisk(kind, disks)) {
            std::fprintf(stderr, "make_test_image: %s: not a kind of image this makes\n", argv[1]);
            return 1;
        }
        d88test::writeFile(argv[2], d88test::buildImage(disks));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
