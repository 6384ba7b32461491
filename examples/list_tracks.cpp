// SPDX-License-Identifier: MIT
// An example of a program built on the installed d88 library: it lists the
// tracks of one disk of a D88 image, each with its number of sector records and
// their IDs in the order the track stores them.
//
//   d88_list_tracks IMAGE [DISK]
#include <cstdint>
#include <cstdio>

#include "d88/d88_image.h"
#include "d88/version.h"

namespace {

// A disk number as plain decimal digits, few enough that the value fits.
bool parseDiskNumber(const char* text, std::int32_t& out) {
    std::int32_t value = 0;
    std::int32_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p, ++digits) {
        if (*p < '0' || *p > '9' || digits == 9) {
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    out = value;
    return digits > 0;
}

// Room for the IDs of a track of up to 256 records, 4 bytes each.
constexpr std::int32_t kMaxRecords = 256;

// The image holds a read window of its own: too large for the stack.
d88::D88Image image;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("Usage: d88_list_tracks IMAGE [DISK]\n", stderr);
        return 1;
    }
    std::int32_t disk = 0;
    if (argc == 3 && !parseDiskNumber(argv[2], disk)) {
        std::fprintf(stderr, "d88_list_tracks: %s: not a disk number\n", argv[2]);
        return 1;
    }
    if (!image.open(argv[1]) || image.diskCount() == 0) {
        std::fprintf(stderr, "d88_list_tracks: %s: not a D88 image that can be read\n", argv[1]);
        return 1;
    }
    if (!image.selectDisk(disk)) {
        std::fprintf(stderr, "d88_list_tracks: %s: no disk %d\n", argv[1], disk);
        return 1;
    }
    std::printf("d88 %s: disk %d of %d, \"%s\", media 0x%02X\n", D88_VERSION_STRING, disk, image.diskCount(),
                image.diskName(), static_cast<unsigned>(image.mediaType()));

    std::uint8_t ids[kMaxRecords * d88::kSectorIdSize];
    for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
        const std::int32_t bytes = image.listSectorIds(track, ids, sizeof ids);
        if (bytes == 0) {
            continue;
        }
        const std::int32_t count = bytes / d88::kSectorIdSize;
        std::printf("track %d: %d sector%s:", track, count, count == 1 ? "" : "s");
        for (const std::uint8_t* id = ids; id != ids + bytes; id += d88::kSectorIdSize) {
            std::printf(" %u/%u/%u/%u", id[0], id[1], id[2], id[3]);
        }
        std::putchar('\n');
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
