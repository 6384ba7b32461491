// SPDX-License-Identifier: MIT
#include "tests/flux_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace fluxtest {

namespace {

// Builds synthetic floppy tracks and writes them as SCP, KryoFlux stream and HFE images. A track
// description first becomes cells, one byte per cell with 1 for a transition: trackCells() drives
// a CellWriter, which adds clocks and keeps a running CRC. trackFlux() turns the cells of several
// revolutions into intervals in nanoseconds, which scpFile() and kryoFluxStreams() quantise to
// their own ticks, while hfeFile() packs the cells of a single revolution directly. Sector data,
// weak bytes and jitter come from generators with fixed seeds, so equal arguments give equal
// output.
std::uint16_t crc16(std::uint16_t crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) {
        crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                  : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// Cells of one revolution being written; FM's cells go out twice as wide.
class CellWriter {
public:
    explicit CellWriter(bool fm) : fm_(fm) {}

    // Feeds the CRC with every byte, gaps included, which does no harm because mark() presets it
    // again before each field. The clock pattern `fmClock` matters for FM alone.
    void byte(std::uint8_t b, std::uint8_t fmClock = 0xFF) {
        crc_ = crc16(crc_, b);
        for (int i = 7; i >= 0; --i) {
            const int d = (b >> i) & 1;
            if (fm_) {
                cell((fmClock >> i) & 1);
                cell(d);
            } else {
                // MFM writes a clock only between two 0 bits, so the first clock of a byte depends
                // on the last bit of the one before. 0x4E after a 0 bit gives the cells 0x9254;
                // after a 1 bit the first clock drops out and they are 0x1254.
                cell(prev_ == 0 && d == 0 ? 1 : 0);
                cell(d);
            }
            prev_ = d;
        }
    }
    void bytes(std::uint8_t b, int count) {
        for (int i = 0; i < count; ++i) {
            byte(b);
        }
    }
    // MFM's A1 with a missing clock, three times, the CRC starting before them.
    void mfmSync() {
        // The CRC takes in the three A1 bytes although their cells are written by hand: from
        // 0xFFFF they bring it to 0xCDB4, and the mark byte continues from there.
        crc_ = 0xFFFF;
        for (int k = 0; k < 3; ++k) {
            for (int i = 15; i >= 0; --i) {
                cell((0x4489 >> i) & 1);
            }
            crc_ = crc16(crc_, 0xA1);
        }
        // A1 ends in a 1 bit. The raw cells bypass byte(), so the state has to be set here for the
        // next clock to come out right.
        prev_ = 1;
    }
    void mark(std::uint8_t mark) {
        if (fm_) {
            // In FM no sync bytes enter the CRC: it starts with the mark itself, which is told
            // from data by its missing clocks.
            crc_ = 0xFFFF;
            byte(mark, 0xC7);
        } else {
            mfmSync();
            byte(mark);
        }
    }
    void crc(bool wrong) {
        // A copy is taken first, because byte() changes crc_ while the two bytes go out. The high
        // byte goes first; the XOR with 0x5A5A makes both bytes differ from the right ones.
        const auto c = static_cast<std::uint16_t>(crc_ ^ (wrong ? 0x5A5A : 0));
        byte(static_cast<std::uint8_t>(c >> 8));
        byte(static_cast<std::uint8_t>(c & 0xFF));
    }
    // Counts cells as stored, so an FM byte adds 32 and an MFM byte 16.
    std::size_t size() const { return cells_.size(); }
    Cells& cells() { return cells_; }

private:
    void cell(int v) {
        cells_.push_back(static_cast<std::uint8_t>(v));
        // The empty cell after each FM cell lets both encodings share one cell length: an FM bit
        // takes four cells where an MFM bit takes two.
        if (fm_) {
            cells_.push_back(0);
        }
    }

    bool fm_;
    int prev_ = 0;
    std::uint16_t crc_ = 0xFFFF;
    Cells cells_;
};

}  // namespace

// Sectors are numbered from 1 to `count` and hold 128 << n bytes, so n = 1 gives 256. Track
// numbers run through both sides of a cylinder: track 5 is cylinder 2, head 1.
Track standardTrack(std::int32_t track, std::int32_t count, std::uint8_t n, bool fm, std::uint32_t seed) {
    Track t;
    t.fm = fm;
    t.gap3 = fm ? 25 : 54;
    // The track number enters the seed, so that tracks of one disk differ in content and a sector
    // read from the wrong track shows up.
    std::mt19937 random(seed + static_cast<std::uint32_t>(track) * 7919u);
    for (std::int32_t r = 1; r <= count; ++r) {
        Sector s;
        s.c = static_cast<std::uint8_t>(track / 2);
        s.h = static_cast<std::uint8_t>(track % 2);
        s.r = static_cast<std::uint8_t>(r);
        s.n = n;
        s.data.resize(static_cast<std::size_t>(128) << n);
        for (auto& b : s.data) {
            b = static_cast<std::uint8_t>(random());
        }
        t.sectors.push_back(s);
    }
    return t;
}

// 80 tracks are 40 cylinders of two sides, each track with 16 MFM sectors of 256 bytes.
Disk standard2D(std::uint32_t seed) {
    Disk disk;
    for (std::int32_t t = 0; t < 80; ++t) {
        disk.tracks.push_back(standardTrack(t, 16, 1, false, seed));
    }
    return disk;
}

// One revolution, cut or filled to exactly cellsPerRevolution. Revolutions of a track differ only
// in the bytes of weak sectors.
Cells trackCells(const Disk& disk, std::int32_t t, std::int32_t revolution) {
    const Track& track = disk.tracks[static_cast<std::size_t>(t)];
    CellWriter w(track.fm);
    const std::uint8_t gap = track.fm ? 0xFF : 0x4E;
    if (track.fm) {
        w.bytes(0xFF, 40);
        w.bytes(0x00, 6);
        w.byte(0xFC, 0xD7);
        w.bytes(0xFF, 26);
    } else {
        w.bytes(0x4E, 80);
        w.bytes(0x00, 12);
        for (int k = 0; k < 3; ++k) {
            for (int i = 15; i >= 0; --i) {
                // These cells go round byte(), leaving its CRC and last bit as they were. Neither
                // matters: the next mark() presets the CRC, and 0xFC starts with a 1 bit, whose
                // clock cell is 0 whatever comes before it.
                w.cells().push_back(static_cast<std::uint8_t>((0x5224 >> i) & 1));
            }
        }
        w.byte(0xFC);
        w.bytes(0x4E, 50);
    }
    // Seeded by revolution and track, so that weak bytes change between revolutions yet a repeated
    // call gives the same cells.
    std::mt19937 noise(static_cast<std::uint32_t>(revolution * 104729 + t + 1));
    for (const Sector& s : track.sectors) {
        w.bytes(0x00, track.fm ? 6 : 12);
        w.mark(0xFE);
        for (std::uint8_t b : {s.c, s.h, s.r, s.n}) {
            w.byte(b);
        }
        w.crc(s.damage == Damage::IdCrc);
        w.bytes(gap, track.fm ? 11 : 22);
        if (s.damage != Damage::NoData) {
            w.bytes(0x00, track.fm ? 6 : 12);
            w.mark(s.deleted ? 0xF8 : 0xFB);
            // A weak sector's bytes read differently every revolution.
            for (std::size_t i = 0; i < s.data.size(); ++i) {
                std::uint8_t b = s.data[i];
                // Only bytes 16 to 23 vary; the rest of a weak sector reads the same each time.
                if (s.damage == Damage::Weak && i >= 16 && i < 24) {
                    b = static_cast<std::uint8_t>(noise());
                }
                w.byte(b);
            }
            // The running CRC covers the random bytes actually written and would match them, so a
            // weak sector needs its CRC spoiled to read as bad in every revolution.
            w.crc(s.damage == Damage::DataCrc || s.damage == Damage::Weak);
        } else {
            // The ID field stands alone here: gap bytes follow in place of the sync, data mark and
            // data.
            w.bytes(gap, track.fm ? 30 : 60);
        }
        w.bytes(gap, track.gap3);
    }
    // Whole gap bytes may overshoot the revolution by part of a byte, which the resize below cuts
    // off. It also cuts off the end of a track whose sectors do not fit.
    while (w.size() < static_cast<std::size_t>(disk.cellsPerRevolution)) {
        w.byte(gap);
    }
    Cells cells = w.cells();
    cells.resize(static_cast<std::size_t>(disk.cellsPerRevolution), 0);
    if (track.indexAt > 0) {
        // indexAt is a fraction of the revolution and must not exceed 1. At 0.25 of 100000 cells
        // the revolution starts with cell 25000, and the first 25000 cells move to its end,
        // possibly splitting a sector across the index.
        const auto at = static_cast<std::size_t>(track.indexAt * static_cast<double>(cells.size()));
        Cells rotated(cells.begin() + static_cast<std::ptrdiff_t>(at), cells.end());
        rotated.insert(rotated.end(), cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(at));
        cells.swap(rotated);
    }
    return cells;
}

// Revolution k owns the intervals from revolutionStart[k] up to revolutionStart[k + 1]; a closing
// entry gives the last one its end.
Flux trackFlux(const Disk& disk, std::int32_t t, const FluxOptions& options) {
    Flux flux;
    std::mt19937 random(options.seed * 31u + static_cast<std::uint32_t>(t));
    std::uniform_real_distribution<double> jitter(-options.jitterNs, options.jitterNs);
    // Not reset between revolutions: an interval that spans the index belongs to the revolution in
    // which it ends. Empty cells after the very last transition yield no interval.
    std::int64_t since = 0;  // cells since the last transition
    for (std::int32_t k = 0; k < options.revolutions; ++k) {
        flux.revolutionStart.push_back(flux.intervalsNs.size());
        for (std::uint8_t c : trackCells(disk, t, k)) {
            ++since;
            if (c != 0) {
                // With cells of 1000 ns and speed 1, the cells 1 0 0 1 give 1000 and 3000 ns
                // before jitter. A speed above 1 lengthens the intervals, as a slower drive would.
                flux.intervalsNs.push_back(static_cast<double>(since) * disk.cellNs * options.speed + jitter(random));
                since = 0;
            }
        }
    }
    flux.revolutionStart.push_back(flux.intervalsNs.size());
    return flux;
}

namespace {

// Overwrites four bytes that must already exist, for fields whose value is known only later;
// appendLe32() grows the buffer instead.
void putLe32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void appendLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

}  // namespace

Bytes scpFile(const Disk& disk, const FluxOptions& options) {
    // The header and a table of 168 track offsets. Entries of tracks the disk lacks stay 0.
    Bytes out(0x10 + 168 * 4, 0);
    out[0] = 'S';
    out[1] = 'C';
    out[2] = 'P';
    out[3] = 0x19;
    out[4] = 0x80;
    out[5] = static_cast<std::uint8_t>(options.revolutions);
    out[6] = 0;
    out[7] = static_cast<std::uint8_t>(disk.tracks.size() - 1);
    out[8] = 0x01;  // index-cued
    for (std::size_t t = 0; t < disk.tracks.size(); ++t) {
        const Flux flux = trackFlux(disk, static_cast<std::int32_t>(t), options);
        const std::size_t header = out.size();
        putLe32(out, 0x10 + 4 * t, static_cast<std::uint32_t>(header));
        out.insert(out.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(t)});
        const std::size_t table = out.size();
        // Room for 12 bytes per revolution, filled in once the length and place of its flux are
        // known.
        out.resize(out.size() + static_cast<std::size_t>(options.revolutions) * 12, 0);
        for (std::int32_t k = 0; k < options.revolutions; ++k) {
            const std::size_t start = out.size();
            std::uint32_t ticks = 0;
            std::uint32_t words = 0;
            for (std::size_t i = flux.revolutionStart[static_cast<std::size_t>(k)];
                 i < flux.revolutionStart[static_cast<std::size_t>(k) + 1]; ++i) {
                auto v = static_cast<std::uint32_t>(std::lround(flux.intervalsNs[i] / 25.0));
                // A zero word stands for an overflow, so an interval that rounds to 0 becomes one
                // tick.
                v = v == 0 ? 1 : v;
                ticks += v;
                // Each zero word adds 0x10000 ticks to the word after it: 70000 ticks become one
                // zero word and then 4464, two words in all. Flux words are big-endian, unlike the
                // tables.
                for (; v > 0xFFFF; v -= 0x10000, ++words) {
                    out.insert(out.end(), {0, 0});
                }
                out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
                ++words;
            }
            const std::size_t entry = table + static_cast<std::size_t>(k) * 12;
            putLe32(out, entry, ticks);
            putLe32(out, entry + 4, words);
            // The offset counts from the track's own header, not from the start of the file.
            putLe32(out, entry + 8, static_cast<std::uint32_t>(start - header));
        }
    }
    // Summed last, since it covers the offset table and all track data, both still changing until
    // here.
    std::uint32_t sum = 0;
    for (std::size_t i = 0x10; i < out.size(); ++i) {
        sum += out[i];
    }
    putLe32(out, 0x0C, sum);
    return out;
}

namespace {

// About 24027428.57 Hz, the same value as `sck` in the info block, from which a reader can turn
// samples back into time.
constexpr double kSampleHz = 18432000.0 * 73 / 14 / 4;

// The length is 16 bits, low byte first. Callers do not add these blocks to their stream position,
// which counts in-band bytes alone.
void outOfBand(Bytes& out, std::uint8_t type, const Bytes& body) {
    out.push_back(0x0D);
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    out.insert(out.end(), body.begin(), body.end());
}

Bytes le32s(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (std::uint32_t v : values) {
        appendLe32(b, v);
    }
    return b;
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> kryoFluxStreams(const Disk& disk, const FluxOptions& options) {
    std::vector<std::pair<std::string, Bytes>> files;
    FluxOptions more = options;
    // Two more revolutions than asked for, because the stream starts and ends inside a revolution.
    // For 2 complete ones, 4 are made: half of the first is used, then two whole ones between
    // three index blocks, then a tenth of the last.
    more.revolutions = options.revolutions + 2;
    for (std::size_t t = 0; t < disk.tracks.size(); ++t) {
        const Flux flux = trackFlux(disk, static_cast<std::int32_t>(t), more);
        Bytes out;
        const std::string info = "name=KryoFlux DiskSystem, sck=24027428.5714285, ick=3003428.5714285625";
        outOfBand(out, 0x04, Bytes(info.begin(), info.end()));
        std::uint32_t position = 0;
        std::uint32_t samples = 0;
        double error = 0;
        const std::size_t from = flux.revolutionStart[0] + (flux.revolutionStart[1] - flux.revolutionStart[0]) / 2;
        const std::size_t last = flux.revolutionStart[static_cast<std::size_t>(options.revolutions) + 1];
        const std::size_t to =
            last + (flux.revolutionStart[static_cast<std::size_t>(options.revolutions) + 2] - last) / 10;
        std::size_t nextIndex = 1;
        for (std::size_t i = from; i < to; ++i) {
            // The index came in flux i - 1: its block names flux i.
            if (nextIndex <= static_cast<std::size_t>(options.revolutions) + 1 &&
                flux.revolutionStart[nextIndex] + 1 == i) {
                // The third value counts in the index clock, `ick`, which runs at an eighth of the
                // sample clock.
                outOfBand(out, 0x02, le32s({position, 0, samples / 8}));
                ++nextIndex;
            }
            if (i % 997 == 0) {
                out.insert(out.end(), {0x09, 0x00});  // a skip of two bytes
                position += 2;
            }
            // The rounding error is carried to the next interval, so that long runs do not drift.
            // Intervals of 4000 ns are 96.11 samples: four come out as 96 and the fifth as 97.
            const double exact = flux.intervalsNs[i] * kSampleHz / 1e9 + error;
            auto v = static_cast<std::uint32_t>(std::lround(exact));
            v = v == 0 ? 1 : v;
            error = exact - v;
            samples += v;
            for (; v > 0xFFFF; v -= 0x10000) {
                out.push_back(0x0B);
                ++position;
            }
            // The shortest form that fits is used. 96 is the single byte 60, 300 is 01 2C and 3000
            // is 0C 0B B8 in hex. Values below 0x0E need two bytes, as 5 does with 00 05, because
            // single bytes that low are headers or opcodes.
            if (v >= 0x0E && v <= 0xFF) {
                out.push_back(static_cast<std::uint8_t>(v));
                position += 1;
            } else if (v <= 0x7FF) {
                out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
                position += 2;
            } else {
                out.insert(out.end(), {0x0C, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
                position += 3;
            }
        }
        outOfBand(out, 0x03, le32s({position, 0}));
        out.insert(out.end(), {0x0D, 0x0D, 0x0D, 0x0D});
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.%d.raw", static_cast<int>(t / 2), static_cast<int>(t % 2));
        files.emplace_back(name, out);
    }
    return files;
}

namespace {

// The first cell of an HFE byte is its lowest bit, so v3 opcodes and their arguments are stored
// mirrored: 0xF1 goes out as 0x8F. Their four leading ones cannot be mistaken for cells, as the
// encoded tracks have no such run of transitions.
std::uint8_t reversed(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// Cells as HFE stores them: eight a byte, the first in the lowest bit. v3 with
// its opcodes: the index first, a no-op now and then, a cell length (the same),
// inside the first sector's data two bytes of which four bits are skipped, and
// (`weak`) a weak byte in the gap after the index.
Bytes hfeSide(const Cells& cells, bool v3, bool weak) {
    Bytes out;
    if (v3) {
        out.push_back(reversed(0xF1));
    }
    // Cells inside sector 1's data; the second skip brings the bytes back in
    // step, so that the revolution ends on a byte's end.
    constexpr std::size_t kSkipAt = 5600;
    constexpr std::size_t kSkipAgainAt = 6404;
    constexpr std::size_t kWeakAt = 800;  // inside the gap after the index
    for (std::size_t i = 0; i < cells.size();) {
        std::uint8_t b = 0;
        std::size_t take = 8;
        std::size_t from = 0;
        if (v3 && (i == kSkipAt || i == kSkipAgainAt)) {
            out.push_back(reversed(0xF3));
            out.push_back(reversed(4));
            b = 0x0F;  // the four cells skipped: would be four transitions in a row
            take = 4;
            from = 4;
        }
        for (std::size_t k = 0; k < take && i + k < cells.size(); ++k) {
            b = static_cast<std::uint8_t>(b | (cells[i + k] << (from + k)));
        }
        out.push_back(b);
        if (v3 && weak && i == kWeakAt) {
            // An extra byte in the stream: no cells are used up for it.
            out.push_back(reversed(0xF4));
        }
        if (v3 && i % 4000 == 0) {
            out.push_back(reversed(0xF0));
            out.push_back(reversed(0xF2));
            out.push_back(reversed(36));  // 36 MHz / (2 x 36): 2 us cells, as they are
        }
        i += take;
    }
    return out;
}

}  // namespace

// The disk needs at least one track, and the track list has room for 128 cylinders. With an odd
// number of tracks the last cylinder's second side is filler only.
Bytes hfeFile(const Disk& disk, bool v3) {
    const std::size_t cylinders = (disk.tracks.size() + 1) / 2;
    Bytes out(1024, 0xFF);
    const char* signature = v3 ? "HXCHFEV3" : "HXCPICFE";
    for (int i = 0; i < 8; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(signature[i]);
    }
    out[8] = 0;
    out[9] = static_cast<std::uint8_t>(cylinders);
    out[10] = 2;
    out[11] = 0;  // MFM
    // The rate is in kilobits per second at two cells a bit: cells of 2000 ns give 250.
    const auto rate = static_cast<std::uint16_t>(std::lround(500000.0 / disk.cellNs));
    out[12] = static_cast<std::uint8_t>(rate & 0xFF);
    out[13] = static_cast<std::uint8_t>(rate >> 8);
    out[14] = 0;
    out[15] = 0;
    out[16] = 7;
    out[18] = 1;
    out[19] = 0;
    const bool fm0 = disk.tracks[0].fm;
    out[0x16] = fm0 ? 0x00 : 0xFF;
    out[0x17] = fm0 ? 0x02 : 0xFF;
    out[0x18] = 0xFF;
    out[0x19] = 0xFF;
    for (std::size_t c = 0; c < cylinders; ++c) {
        Bytes sides[2];
        for (std::size_t s = 0; s < 2; ++s) {
            if (c * 2 + s < disk.tracks.size()) {
                const auto t = static_cast<std::int32_t>(c * 2 + s);
                // With indexAt above 0 the cells are rotated and cell 800 may lie within a sector,
                // so such a track gets no weak byte.
                sides[s] = hfeSide(trackCells(disk, t, 0), v3, disk.tracks[c * 2 + s].indexAt == 0);
            }
        }
        const std::size_t length = std::max(sides[0].size(), sides[1].size());
        // The shorter side ends in no-ops (v3) or empty cells, as its revolution is.
        for (auto& side : sides) {
            side.resize(length, v3 ? reversed(0xF0) : 0);
        }
        // Blocks have 512 bytes; out.size() is a multiple of that here, as each cylinder is
        // appended in whole blocks.
        const std::size_t block = out.size() / 512;
        const std::size_t entry = 512 + c * 4;
        out[entry] = static_cast<std::uint8_t>(block & 0xFF);
        out[entry + 1] = static_cast<std::uint8_t>(block >> 8);
        // The list holds the bytes of both sides together in 16 bits, so a side must stay below
        // 32768. 100000 cells without opcodes are 12500 bytes a side, listed as 25000 and stored
        // in 49 blocks.
        out[entry + 2] = static_cast<std::uint8_t>((2 * length) & 0xFF);
        out[entry + 3] = static_cast<std::uint8_t>((2 * length) >> 8);
        const std::size_t blocks = (length + 255) / 256;
        Bytes data(blocks * 512, 0);
        for (std::size_t s = 0; s < 2; ++s) {
            for (std::size_t i = 0; i < sides[s].size(); ++i) {
                // Each block holds 256 bytes of side 0 and then 256 of side 1. Byte 300 of side 1
                // lands at 512 + 256 + 44 = 812.
                data[(i / 256) * 512 + s * 256 + i % 256] = sides[s][i];
            }
        }
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace fluxtest
