// SPDX-License-Identifier: MIT
// Writes the sample's disk 0 in the other formats the page reads, for its
// tests, with the tests' own IMD and raw builders and flux encoder:
//   imd          the disk as an IMD image
//   imd-damaged  the same with track 3 sector 7 dumped with a data CRC error
//                (inside PROG) and track 14 sector 5 gone (inside PCMDAT)
//   raw          the disk as a raw 2D image
//   scp          the disk as an SCP capture of two revolutions
// (web/test.sh builds it; the page's tests use them)
#include <cstdio>
#include <exception>
#include <string>

#include "tests/d88_writer.h"
#include "tests/flux_encoder.h"
#include "tests/foreign_images.h"

namespace {

// The sample's disk 0, as tests/make_sample_image.cpp writes it.
d88test::Disk sampleDisk() { return d88test::standardDisk(80, 1); }

// The disk's records as flux tracks, in the order the disk stores them.
fluxtest::Disk fluxOf(const d88test::Disk& disk) {
    fluxtest::Disk out;
    for (int t = 0; t < 80; ++t) {
        fluxtest::Track track;
        const auto found = disk.tracks.find(t);
        if (found != disk.tracks.end()) {
            for (const d88test::Record& rec : found->second) {
                fluxtest::Sector s;
                s.c = rec.c;
                s.h = rec.h;
                s.r = rec.r;
                s.n = rec.n;
                s.data = rec.data;
                track.sectors.push_back(s);
            }
        }
        out.tracks.push_back(track);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: make_foreign_image imd|imd-damaged|raw|scp OUTPUT\n", stderr);
        return 1;
    }
    const std::string kind = argv[1];
    try {
        d88test::Disk disk = sampleDisk();
        d88test::Bytes bytes;
        if (kind == "imd") {
            bytes = d88test::imdOf(disk);
        } else if (kind == "imd-damaged") {
            for (d88test::Record& rec : disk.tracks[3]) {
                if (rec.r == 7) {
                    rec.status = 0xB0;
                }
            }
            d88test::dropSector(disk, 14, 5);
            bytes = d88test::imdOf(disk);
        } else if (kind == "raw") {
            bytes = d88test::rawOf(disk, 80);
        } else if (kind == "scp") {
            fluxtest::FluxOptions options;
            options.revolutions = 2;
            bytes = fluxtest::scpFile(fluxOf(disk), options);
        } else {
            std::fprintf(stderr, "make_foreign_image: no image of kind %s\n", kind.c_str());
            return 1;
        }
        d88test::writeFile(argv[2], bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_foreign_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
