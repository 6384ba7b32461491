// SPDX-License-Identifier: MIT
// SuperCard Pro captures: one file, every track, several revolutions of
// big-endian 16-bit flux words each.
#ifndef D88_FLUX_SCP_READER_H
#define D88_FLUX_SCP_READER_H

#include <cstdint>

#include "d88/flux/flux_problems.h"
#include "d88/flux/flux_track.h"

namespace d88::flux {

inline constexpr std::int32_t kScpHeaderSize = 0x10;
inline constexpr std::int32_t kScpRevolutionsOffset = 0x05;
inline constexpr std::int32_t kScpFlagsOffset = 0x08;
inline constexpr std::int32_t kScpCellWidthOffset = 0x09;
inline constexpr std::int32_t kScpResolutionOffset = 0x0B;
inline constexpr std::int32_t kScpChecksumOffset = 0x0C;
inline constexpr std::int32_t kScpTrackTableOffset = 0x10;
inline constexpr std::int32_t kScpTrackSlots = 168;
inline constexpr std::int32_t kScpTrackHeaderSize = 4;  // "TRK" and the slot
inline constexpr std::int32_t kScpRevolutionEntrySize = 12;
inline constexpr std::uint8_t kScpIndexCued = 0x01;
inline constexpr std::uint8_t kScpReadWrite = 0x10;
inline constexpr std::uint8_t kScpFooter = 0x20;
inline constexpr std::int32_t kScpFooterSize = 0x30;
inline constexpr double kScpTickNs = 25.0;
static_assert(kScpTrackTableOffset + kScpTrackSlots * 4 == 0x2B0, "the track table ends at 0x2B0");

// The signature, and the first track listed where the table says.
bool isScp(const std::uint8_t* data, std::int64_t size);

class ScpReader {
public:
    // Reads the header and the track table; problems go to `problems`. False
    // when it is no SCP file.
    bool open(const std::uint8_t* data, std::int64_t size, Problems& problems);
    std::int32_t slots() const { return slots_; }
    // The flux of track-table slot `slot` (cylinder x 2 + head); false when the
    // slot is empty or its data not there, with a problem said for the latter.
    bool readTrack(std::int32_t slot, FluxTrack& out, Problems& problems) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::int32_t revolutions_ = 0;
    std::int32_t slots_ = 0;
    bool cued_ = true;
    double tickNs_ = kScpTickNs;
};

}  // namespace d88::flux

#endif
