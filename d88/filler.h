// SPDX-License-Identifier: MIT
// The filler some flux readers write where they could not read a sector: the 16
// ASCII bytes "-=[BAD SECTOR]=-" repeated to the sector's length. Those bytes are
// the dumping tool's, not the disk's; a copy made of them holds no data.
#ifndef D88_FILLER_H
#define D88_FILLER_H

#include <cstdint>

namespace d88 {

inline constexpr char kFillerPattern[] = "-=[BAD SECTOR]=-";
inline constexpr std::int32_t kFillerPatternLength = 16;
static_assert(sizeof kFillerPattern == kFillerPatternLength + 1, "the filler is 16 bytes");

// Whether the `length` bytes at `data` are the filler repeated (the last
// repetition may stop short): at least one whole pattern, nothing else.
inline bool isFillerSector(const std::uint8_t* data, std::int32_t length) {
    if (data == nullptr || length < kFillerPatternLength) {
        return false;
    }
    for (std::int32_t i = 0; i < length; ++i) {
        if (data[i] != static_cast<std::uint8_t>(kFillerPattern[i % kFillerPatternLength])) {
            return false;
        }
    }
    return true;
}

}  // namespace d88

#endif
