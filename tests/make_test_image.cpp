// Writes the images the browser page is tried on, with the tests' own writer:
//   missing-sectors  the sample's disk 0 less two sectors: PCMDAT's run breaks off
//                    at track 14 sector 5, and MUS03's first sector (track 22
//                    sector 13) is gone, so the cut skips that file
//   two-disks        two full disks with different data, so that each file tells
//                    which disk it came from
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/d88_writer.h"

namespace {

void removeSector(d88test::Disk& disk, int track, int r) {
    std::vector<d88test::Record>& records = disk.tracks.at(track);
    records.erase(
        std::remove_if(records.begin(), records.end(), [&](const d88test::Record& rec) { return rec.r == r; }),
        records.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: make_test_image missing-sectors|two-disks OUTPUT.d88\n", stderr);
        return 1;
    }
    try {
        if (std::strcmp(argv[1], "missing-sectors") == 0) {
            d88test::Disk disk = d88test::standardDisk(80, 1, "MISSING SECTORS");
            removeSector(disk, 14, 5);
            removeSector(disk, 22, 13);
            d88test::writeFile(argv[2], d88test::buildImage({disk}));
        } else if (std::strcmp(argv[1], "two-disks") == 0) {
            d88test::writeFile(argv[2], d88test::buildImage({d88test::standardDisk(80, 1, "FIRST DISK"),
                                                             d88test::standardDisk(80, 5, "SECOND DISK")}));
        } else {
            std::fprintf(stderr, "make_test_image: %s: not a kind of image this makes\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
