// Writes the images the browser page is tried on, with the tests' own writer:
//   damaged          the sample's disk 0 with two sectors gone and one cut short:
//                    PCMDAT's run breaks off at the missing track 14 sector 5,
//                    MUS03's first sector (track 22 sector 13) is gone, so the cut
//                    skips that file, and MUS05's run stops at track 23 sector 12,
//                    which holds 100 of its 256 bytes
//   two-disks        two full disks with different data, so that each file tells
//                    which disk it came from
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "tests/d88_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: make_test_image damaged|two-disks OUTPUT.d88\n", stderr);
        return 1;
    }
    try {
        if (std::strcmp(argv[1], "damaged") == 0) {
            d88test::Disk disk = d88test::standardDisk(80, 1, "DAMAGED");
            d88test::dropSector(disk, 14, 5);
            d88test::dropSector(disk, 22, 13);
            for (d88test::Record& rec : disk.tracks.at(23)) {
                if (rec.r == 12) {
                    rec.data.resize(100);
                }
            }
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
