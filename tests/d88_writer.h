// SPDX-License-Identifier: MIT
// Builds D88 images for the tests and the sample image, on the library's disk
// writer, with what a test needs beyond a sound image (stray count and length
// fields, odd header bytes) put in by offsets spelled out here, apart from the
// reader. The repair's tests check the writer's layout on their own.
#ifndef TESTS_D88_WRITER_H
#define TESTS_D88_WRITER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d88test {

using Bytes = std::vector<std::uint8_t>;

// Layout facts, written out here rather than taken from the reader.
inline constexpr std::size_t kHeaderBytes = 0x2B0;
inline constexpr std::size_t kDiskSizeField = 0x1C;
inline constexpr std::size_t kRecordHeaderBytes = 16;
inline constexpr int kTracks = 164;
inline constexpr std::size_t trackTableEntry(int track) { return 0x20 + 4 * static_cast<std::size_t>(track); }

struct Record {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 1;
    std::uint8_t density = 0;  // offset 6: 0x40 single density
    std::uint8_t deleted = 0;  // offset 7: 0x10 deleted-data mark
    std::uint8_t status = 0;   // offset 8: the BIOS's answer when dumped (0xB0 data CRC error, ...)
    Bytes data;
    int countField = -1;   // sector count stored in the header; -1: the track's record count
    int lengthField = -1;  // data length stored in the header; -1: data.size()
};

struct Disk {
    std::string name;
    std::uint8_t media = 0;
    std::uint8_t writeProtect = 0;              // offset 0x1A: 0x10 protected
    std::map<int, std::vector<Record>> tracks;  // track index -> records in storage order
};

// Header, then the present tracks in index order; the disk size covers them all.
// A track of no records gets a table entry pointing where it would start.
Bytes buildDisk(const Disk& disk);
// Disks back to back.
Bytes buildImage(const std::vector<Disk>& disks);

// The data of sector r of `track` on a disk made with `seed`: different for every
// sector and every seed.
Bytes sectorPattern(int seed, int track, int r, std::size_t size = 256);

// A disk as this tool's users have them: two sides, 16 sectors of 256 bytes numbered
// 1 to 16 with IDs C = track / 2, H = track % 2, stored interleaved (1, 9, 2, 10, ...)
// so that finding a sector takes its ID, not its place.
Disk standardDisk(int tracks, int seed, const std::string& name = "PRALK SAMPLE");

// Takes every record numbered r off `track`, as a disk that lost that sector.
void dropSector(Disk& disk, int track, int r);

void putLe32(Bytes& image, std::size_t offset, std::int32_t value);
void putLe16(Bytes& image, std::size_t offset, std::uint16_t value);
std::int32_t getLe32(const Bytes& image, std::size_t offset);
void writeFile(const std::string& path, const Bytes& bytes);

}  // namespace d88test

#endif
