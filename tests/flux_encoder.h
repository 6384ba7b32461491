// SPDX-License-Identifier: MIT
// The tests' own flux encoder: a disk's tracks as MFM or FM cells, the cells as
// flux with jitter and a speed error, the flux as an SCP file, a KryoFlux
// stream set or an HFE file. Built from the formats' documents, so that the
// reader is checked against captures of disks the tests know.
#ifndef TESTS_FLUX_ENCODER_H
#define TESTS_FLUX_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

namespace fluxtest {

using Bytes = std::vector<std::uint8_t>;
using Cells = std::vector<std::uint8_t>;  // one 0 or 1 per cell

enum class Damage {
    None,
    DataCrc,  // the data field's CRC is wrong, the same every revolution
    Weak,     // some bytes read differently every revolution; the CRC fails each time
    NoData,   // the ID has no data field
    IdCrc,    // the ID field's CRC is wrong: no sector
};

struct Sector {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 1;
    Bytes data;  // 128 << n bytes
    bool deleted = false;
    Damage damage = Damage::None;
};

struct Track {
    bool fm = false;
    std::vector<Sector> sectors;
    std::int32_t gap3 = 54;
    // Where the index falls: 0 as formatted, or a share (0 to 1) into the track,
    // to put a sector across it.
    double indexAt = 0.0;
};

struct Disk {
    std::vector<Track> tracks;  // track index cylinder x 2 + head; an empty track has no sectors
    double cellNs = 2000.0;     // MFM's cell: FM's cells are twice as wide
    std::int32_t cellsPerRevolution = 100000;
};

// A standard track of `count` sectors of size code `n`, bytes from a seed.
Track standardTrack(std::int32_t track, std::int32_t count, std::uint8_t n, bool fm, std::uint32_t seed);
// A 2D disk of 40 cylinders, two sides, 16 sectors of 256 bytes each.
Disk standard2D(std::uint32_t seed);

// The cells of track `t` in revolution `revolution` (weak bytes vary with it),
// starting at the index. Cells of MFM's width.
Cells trackCells(const Disk& disk, std::int32_t t, std::int32_t revolution);

struct FluxOptions {
    std::int32_t revolutions = 3;
    double speed = 1.0;       // > 1: the drive turns slower, intervals longer
    double jitterNs = 150.0;  // uniform, each way
    std::uint32_t seed = 1;
};

// Intervals in ns of the revolutions one after the other, and the interval
// index at which each revolution begins (revolutions + 1 entries).
struct Flux {
    std::vector<double> intervalsNs;
    std::vector<std::size_t> revolutionStart;
};
Flux trackFlux(const Disk& disk, std::int32_t t, const FluxOptions& options);

Bytes scpFile(const Disk& disk, const FluxOptions& options);
// trackNN.S.raw name and bytes, each stream with half a revolution before the
// first index and a little after the last.
std::vector<std::pair<std::string, Bytes>> kryoFluxStreams(const Disk& disk, const FluxOptions& options);
// The first revolution's cells; FM tracks as they are (each FM cell two cells).
Bytes hfeFile(const Disk& disk, bool v3);

}  // namespace fluxtest

#endif
