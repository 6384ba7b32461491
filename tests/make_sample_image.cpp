// SPDX-License-Identifier: MIT
// Writes the sample image: a 2D disk of 40 cylinders on two sides, every sector
// holding a pattern that names its track and sector, and after it a small second
// disk, which the cut does not read.
#include <cstdio>
#include <exception>

#include "tests/d88_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_sample_image OUTPUT.d88\n", stderr);
        return 1;
    }
    try {
        d88test::Disk second = d88test::standardDisk(4, 2, "SECOND DISK");
        second.media = 0x10;
        d88test::writeFile(argv[1], d88test::buildImage({d88test::standardDisk(80, 1), second}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
