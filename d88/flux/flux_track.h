// SPDX-License-Identifier: MIT
// A track of a flux capture as the parsers deliver it and the decoder takes it:
// the flux intervals of every revolution back to back, or the bit cells they
// stand for, with where each whole revolution begins. The arrays are the
// caller's, sized by the limits below; nothing here allocates.
#ifndef D88_FLUX_FLUX_TRACK_H
#define D88_FLUX_FLUX_TRACK_H

#include <cstdint>

namespace d88::flux {

// Revolutions of a track kept; a capture's further ones are not read.
inline constexpr std::int32_t kMaxRevolutions = 8;
// Flux intervals of one track, every revolution with what comes before the first
// index and after the last (room for ten revolutions of an FM track at 500 kbit/s cells).
inline constexpr std::int32_t kMaxTrackFlux = 1 << 21;
// Bit cells of one track, every revolution (ten revolutions of 200,000 cells and more).
inline constexpr std::int64_t kMaxTrackCells = std::int64_t{1} << 22;
// Words of 64 cells, one past the last readable so that a read of a field near
// the end stays inside the array.
inline constexpr std::int32_t kCellWords = static_cast<std::int32_t>(kMaxTrackCells / 64) + 2;

struct FluxTrack {
    std::uint32_t* intervals = nullptr;  // kMaxTrackFlux entries, in ticks
    std::int32_t count = 0;
    // Revolution k is intervals [revolutionStart[k], revolutionStart[k + 1]);
    // intervals before the first start or past the last end belong to no whole one.
    std::int32_t revolutionStart[kMaxRevolutions + 1] = {};
    std::int32_t revolutions = 0;
    double tickNs = 25.0;
    bool truncated = false;  // more flux than kMaxTrackFlux, or more revolutions than kept
};

// Cells most significant bit first: cell i is bit 63 - i % 64 of words[i / 64].
struct CellTrack {
    std::uint64_t* words = nullptr;  // kCellWords entries
    std::int64_t count = 0;
    std::int64_t revolutionStart[kMaxRevolutions + 1] = {};
    std::int32_t revolutions = 0;
    double cellNs = 2000.0;
    double revolutionNs = 0.0;  // the first whole revolution's length, 0 when unknown
};

// Big-endian fields of the flux formats, assembled byte by byte.
inline std::uint32_t readBe16(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 8) | p[1]; }
inline std::uint32_t readU32Le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace d88::flux

#endif
