// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets, made with the tests' image writer:
// well-formed images, several disks, disk size 0, truncated files, odd counts and
// lengths, offsets that point nowhere; and with the tests' IMD builder and flux
// encoder, IMD files of every record type and small captures in each format.
//
//   make_seed_corpus READER_DIR CUT_DIR IMD_DIR FLUX_DIR
//
// The reader target's inputs begin with 64 bytes of parameters; the cut and IMD
// targets' are files as they stand; the flux target's begin with the byte that
// says how the rest is taken (fuzz/flux_fuzzer.cpp).
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/flux_encoder.h"
#include "tests/foreign_images.h"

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

// IMD files: a small standard disk, one with every record type, maps, a size
// table, an empty track and an FM track, and the same cut short.
std::vector<std::pair<std::string, Bytes>> imdSeeds() {
    using d88test::ImdSector;
    using d88test::ImdTrack;
    ImdTrack fm;
    fm.mode = 2;
    fm.sizeCode = 0;
    for (std::uint8_t type = 0; type <= 8; ++type) {
        const bool fill = type != 0 && type % 2 == 0;
        ImdSector sector;
        sector.r = static_cast<std::uint8_t>(type + 1);
        sector.type = type;
        sector.data = type == 0 ? Bytes{} : fill ? Bytes{0xE5} : d88test::sectorPattern(5, 0, type + 1, 128);
        fm.sectors.push_back(sector);
    }
    ImdTrack mapped;
    mapped.head = 1;
    mapped.cylinderMap = true;
    mapped.headMap = true;
    mapped.sizeCode = 0xFF;
    for (std::uint8_t r = 1; r <= 3; ++r) {
        ImdSector sector;
        sector.r = r;
        sector.c = 7;
        sector.h = 0;
        sector.data = d88test::sectorPattern(6, 1, r, 256);
        mapped.sectors.push_back(sector);
        mapped.sizes.push_back(256);
    }
    ImdTrack empty;
    empty.cylinder = 1;
    const Bytes tracks = d88test::buildImd({fm, mapped, empty}, "SEED\r\nsecond line\r\n");
    const Bytes standard = d88test::imdOf(d88test::standardDisk(4, 2));
    return {
        {"standard", standard},
        {"every-type", tracks},
        {"cut-in-track", truncated(tracks, tracks.size() - 40)},
        {"cut-in-header", truncated(standard, standard.size() / 2)},
        {"no-colon", d88test::buildImd({fm}, "", "IMD 1.17")},
    };
}

// Small captures: two tracks (an FM track 0 and an MFM one with a damaged
// sector), short revolutions, in each format; a stream set as the flux target
// takes one.
std::vector<std::pair<std::string, Bytes>> fluxSeeds() {
    fluxtest::Disk disk;
    disk.cellsPerRevolution = 14000;
    disk.tracks.push_back(fluxtest::standardTrack(0, 2, 0, true, 3));
    disk.tracks.push_back(fluxtest::standardTrack(1, 3, 0, false, 3));
    disk.tracks[1].sectors[1].damage = fluxtest::Damage::DataCrc;
    disk.tracks[1].sectors[2].deleted = true;
    fluxtest::FluxOptions options;
    options.revolutions = 2;
    const auto withMode = [](std::uint8_t mode, const Bytes& file) {
        Bytes input{mode};
        input.insert(input.end(), file.begin(), file.end());
        return input;
    };
    Bytes streams{1, 1};
    for (const auto& [name, bytes] : fluxtest::kryoFluxStreams(disk, options)) {
        streams.push_back(static_cast<std::uint8_t>(name == "track00.0.raw" ? 0 : 1));
        for (int shift = 0; shift < 24; shift += 8) {
            streams.push_back(static_cast<std::uint8_t>(bytes.size() >> shift));
        }
        streams.insert(streams.end(), bytes.begin(), bytes.end());
    }
    const Bytes scp = withMode(0, fluxtest::scpFile(disk, options));
    return {
        {"scp", scp},
        {"scp-cut", truncated(scp, scp.size() * 2 / 3)},
        {"hfe", withMode(0, fluxtest::hfeFile(disk, false))},
        {"hfe-v3", withMode(0, fluxtest::hfeFile(disk, true))},
        {"streams", streams},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("Usage: make_seed_corpus READER_DIR CUT_DIR IMD_DIR FLUX_DIR\n", stderr);
        return 1;
    }
    try {
        // Small images keep the reader target fast; the cut needs tracks 0 to 26.
        writeAll(argv[1], images(6), readerParams());
        auto cutSeeds = images(27);
        cutSeeds.emplace_back("damaged-plan", d88test::buildDisk(damagedPlanDisk()));
        writeAll(argv[2], cutSeeds, {});
        writeAll(argv[3], imdSeeds(), {});
        writeAll(argv[4], fluxSeeds(), {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seed_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
