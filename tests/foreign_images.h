// SPDX-License-Identifier: MIT
// IMD and raw images for the tests, built byte by byte from the format's own
// facts written out here apart from the library's reader, and from the D88 test
// disks, so that one disk can be had in every format.
#ifndef TESTS_FOREIGN_IMAGES_H
#define TESTS_FOREIGN_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/d88_writer.h"

namespace d88test {

// One sector of an IMD track: its ID beside the track's place, its record type
// (0-8) and its bytes (one fill byte for types 2, 4, 6, 8).
struct ImdSector {
    std::uint8_t r = 1;
    std::uint8_t c = 0;  // used where the track has a cylinder map
    std::uint8_t h = 0;  // used where the track has a head map
    std::uint8_t type = 1;
    Bytes data;
};

struct ImdTrack {
    std::uint8_t mode = 5;  // 250 kbps MFM
    std::uint8_t cylinder = 0;
    std::uint8_t head = 0;
    bool cylinderMap = false;
    bool headMap = false;
    std::uint8_t sizeCode = 1;
    std::vector<std::uint16_t> sizes;  // with size code 0xFF
    std::vector<ImdSector> sectors;
};

inline constexpr const char* kImdHeaderLine = "IMD 1.18: 03/01/2027 12:00:00";

// The header line, CR LF, the comment, 0x1A, then the tracks.
Bytes buildImd(const std::vector<ImdTrack>& tracks, const std::string& comment = "TEST DISK\r\n",
               const std::string& headerLine = kImdHeaderLine);

// The IMD form of a D88 test disk: each record typed by its status and deleted
// mark, compressed where all its bytes are one value, with maps where an ID
// differs from its place.
Bytes imdOf(const Disk& disk, const std::string& comment = "TEST DISK\r\n");

// The raw form of a standard disk's first `tracks` tracks: sector R of track T at
// ((T x 16) + R - 1) x 256, whatever the order the disk stores them in.
Bytes rawOf(const Disk& disk, int tracks);

// The 16-byte filler of a flux reader, repeated to `size` bytes.
Bytes fillerBytes(std::size_t size = 256);

}  // namespace d88test

#endif
