// SPDX-License-Identifier: MIT
// HFE images (v1, and v3's opcodes): a bit stream per side of each cylinder,
// one revolution, read straight as cells.
#ifndef D88_FLUX_HFE_READER_H
#define D88_FLUX_HFE_READER_H

#include <cstdint>

#include "d88/flux/flux_problems.h"
#include "d88/flux/flux_track.h"

namespace d88::flux {

inline constexpr std::int32_t kHfeSignatureLength = 8;
inline constexpr std::int32_t kHfeHeaderSize = 0x1A;
inline constexpr std::int32_t kHfeCylindersOffset = 0x09;
inline constexpr std::int32_t kHfeSidesOffset = 0x0A;
inline constexpr std::int32_t kHfeBitRateOffset = 0x0C;
inline constexpr std::int32_t kHfeTrackListOffset = 0x12;
inline constexpr std::int32_t kHfeBlockSize = 512;
inline constexpr std::int32_t kHfeSideBytes = 256;  // of each block, side 0 then side 1
inline constexpr std::int32_t kHfeTrackEntrySize = 4;
inline constexpr std::uint8_t kHfeOpcodeMask = 0xF0;
inline constexpr std::uint8_t kHfeNop = 0xF0;
inline constexpr std::uint8_t kHfeIndex = 0xF1;
inline constexpr std::uint8_t kHfeBitRate = 0xF2;
inline constexpr std::uint8_t kHfeSkipBits = 0xF3;
inline constexpr std::uint8_t kHfeWeak = 0xF4;

bool isHfe(const std::uint8_t* data, std::int64_t size);

class HfeReader {
public:
    bool open(const std::uint8_t* data, std::int64_t size, Problems& problems);
    std::int32_t cylinders() const { return cylinders_; }
    std::int32_t sides() const { return sides_; }
    // The cells of a track (cylinder x 2 + side) as one revolution from its
    // index, followed by the start of the next (the same cells again), so that
    // a sector across the index reads whole. False when it is not there.
    bool readTrack(std::int32_t track, CellTrack& out, Problems& problems) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::int32_t cylinders_ = 0;
    std::int32_t sides_ = 0;
    std::int64_t trackList_ = 0;
    double cellNs_ = 2000.0;
    bool v3_ = false;
};

}  // namespace d88::flux

#endif
