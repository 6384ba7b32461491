// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets, made with the tests' image writer:
// well-formed images, several disks, disk size 0, truncated files, odd counts and
// lengths, offsets that point nowhere.
//
//   make_seed_corpus READER_DIR CUT_DIR
//
// The reader target's inputs begin with 64 bytes of parameters; the cut target's
// are images as they stand.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tests/d88_writer.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;

Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Record plainRecord(int c, int h, int r, int n, std::size_t size) {
    Record rec;
    rec.c = static_cast<std::uint8_t>(c);
    rec.h = static_cast<std::uint8_t>(h);
    rec.r = static_cast<std::uint8_t>(r);
    rec.n = static_cast<std::uint8_t>(n);
    rec.data = d88test::sectorPattern(3, c * 2 + h, r, size);
    return rec;
}

Disk oddCounts() {
    Disk disk;
    const int counts[] = {0, 1, 9, 0xFFFF};
    for (int t = 0; t < 4; ++t) {
        for (int r = 1; r <= 3; ++r) {
            Record rec = plainRecord(t / 2, t % 2, r, 1, 256);
            rec.countField = counts[(t + r) % 4];
            disk.tracks[t].push_back(rec);
        }
    }
    return disk;
}

Disk oddLengths() {
    Disk disk;
    disk.tracks[0] = {plainRecord(0, 0, 1, 0, 0), plainRecord(0, 0, 2, 2, 100), plainRecord(0, 0, 3, 7, 300)};
    Record overlong = plainRecord(0, 1, 1, 1, 256);
    overlong.lengthField = 0xFFFF;
    disk.tracks[1] = {plainRecord(0, 1, 2, 1, 128), overlong};
    // Larger than the reader's file window: read straight into the caller's buffer.
    disk.tracks[2] = {plainRecord(1, 0, 1, 8, 40000), plainRecord(1, 0, 2, 1, 256)};
    return disk;
}

// A disk the plan can cut, with some sectors short and some missing.
Disk damagedPlanDisk() {
    Disk disk = d88test::standardDisk(27, 4);
    for (Record& rec : disk.tracks[2]) {
        if (rec.r == 5) {
            rec.data.resize(128);
        }
    }
    disk.tracks[13].erase(disk.tracks[13].begin() + 3);
    disk.tracks.erase(22);
    return disk;
}

Bytes withTrackOffsets(Bytes disk, const std::vector<std::pair<int, std::int32_t>>& entries) {
    for (const auto& [track, offset] : entries) {
        d88test::putLe32(disk, d88test::trackTableEntry(track), offset);
    }
    return disk;
}

Bytes withDiskSize(Bytes disk, std::int32_t size) {
    d88test::putLe32(disk, d88test::kDiskSizeField, size);
    return disk;
}

std::vector<std::pair<std::string, Bytes>> images(int standardTracks) {
    const Bytes standard = d88test::buildDisk(d88test::standardDisk(standardTracks, 1));
    std::vector<Disk> many;
    for (int i = 0; i < 70; ++i) {
        many.push_back(Disk{});
        many.back().tracks[0] = {plainRecord(0, 0, 1, 1, 16)};
    }
    return {
        {"standard", standard},
        {"two-disks", d88test::buildImage({d88test::standardDisk(3, 1), d88test::standardDisk(2, 2)})},
        {"disk-size-0", withDiskSize(standard, 0)},
        {"disk-size-negative", withDiskSize(standard, -0x2B0)},
        {"truncated-in-data", truncated(standard, standard.size() - standard.size() / 3 + 7)},
        {"truncated-in-header", truncated(standard, 0x2B0 - 9)},
        {"header-only", truncated(standard, 0x2B0)},
        {"odd-counts", d88test::buildDisk(oddCounts())},
        {"odd-lengths", d88test::buildDisk(oddLengths())},
        {"bad-track-offsets", withTrackOffsets(standard, {{0, -1}, {1, 0x7FFFFFFF}, {2, 0x2B0 - 4}, {3, 0}})},
        {"many-disks", d88test::buildImage(many)},
    };
}

// Reads a sector, runs across a track boundary, lists a track: the operations the
// fuzzer mutates from.
Bytes readerParams() {
    Bytes p = {1, 16};
    const std::uint8_t ops[][8] = {
        {0, 4 + 1, 0, 1, 9, 1, 0x00, 0x01},  // readSector track 1, R 9, 256 bytes
        {1, 4 + 0, 0, 0, 1, 1, 0x00, 0x30},  // readSectors from track 0, 0x3000 bytes
        {2, 4 + 1, 0, 0, 0, 0, 0x40, 0x00},  // listSectorIds track 1, 64 bytes
        {0, 4 + 2, 1, 0, 1, 8, 0x00, 0xA0},  // readSector N 8, 0xA000 bytes: a large sector
        {1, 4 + 2, 1, 0, 15, 1, 0x80, 0x00},  {2, 4 + 3, 0, 0, 0, 0, 0x0A, 0x00},
        {0, 4 + 200, 0, 0, 1, 1, 0x00, 0x01},  // a track outside the table
    };
    for (const auto& op : ops) {
        p.insert(p.end(), std::begin(op), std::end(op));
    }
    p.resize(64, 0);
    return p;
}

void writeAll(const std::string& dir, const std::vector<std::pair<std::string, Bytes>>& seeds, const Bytes& prefix) {
    for (const auto& [name, image] : seeds) {
        Bytes input = prefix;
        input.insert(input.end(), image.begin(), image.end());
        std::string path = dir;
        path += '/';
        path += name;
        d88test::writeFile(path, input);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: make_seed_corpus READER_DIR CUT_DIR\n", stderr);
        return 1;
    }
    try {
        // Small images keep the reader target fast; the cut needs tracks 0 to 26.
        writeAll(argv[1], images(6), readerParams());
        auto cutSeeds = images(27);
        cutSeeds.emplace_back("damaged-plan", d88test::buildDisk(damagedPlanDisk()));
        writeAll(argv[2], cutSeeds, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seed_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
