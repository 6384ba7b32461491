// SPDX-License-Identifier: MIT
// The records of a track from its bit cells, MFM and FM alike: the address
// marks found by their missing-clock patterns, each ID and data field checked
// by its CRC, every record given to the revolution its ID lies in.
#ifndef D88_FLUX_TRACK_DECODER_H
#define D88_FLUX_TRACK_DECODER_H

#include <cstdint>

#include "d88/flux/flux_track.h"

namespace d88::flux {

// Raw cells of the address marks, a byte's clock and data cells interleaved.
inline constexpr std::uint32_t kMfmSync = 0x4489;  // 0xA1 with a missing clock
inline constexpr std::uint8_t kIdMark = 0xFE;
inline constexpr std::uint8_t kDataMark = 0xFB;
inline constexpr std::uint8_t kDeletedMark = 0xF8;
inline constexpr std::uint32_t kFmIdMark = 0xF57E;  // 0xFE with clock 0xC7
inline constexpr std::uint32_t kFmDataMark = 0xF56F;
inline constexpr std::uint32_t kFmDeletedMark = 0xF56A;
// The largest data field read: N above 7 reads as 7 (16 KiB).
inline constexpr std::int32_t kMaxFieldSizeCode = 7;
// How far past an ID's CRC its data mark may lie, in bytes: gap 2 and the sync
// before the mark (22 + 12 + 3 in MFM, 11 + 6 in FM) with room for a longer gap.
inline constexpr std::int32_t kMfmDataWindow = 64;
inline constexpr std::int32_t kFmDataWindow = 40;

struct DecodedRecord {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::uint8_t density = 0;  // d88 density byte
    std::uint8_t deleted = 0;  // d88 deleted-data byte
    std::uint8_t status = 0;   // d88 status byte
    std::int32_t revolution = 0;
    std::int64_t dataOffset = 0;  // into the store's data
    std::int32_t length = 0;      // 0 for a record with no data field
};

// The caller's arrays the records and their bytes go to.
struct RecordStore {
    DecodedRecord* records = nullptr;
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    std::uint8_t* data = nullptr;
    std::int64_t dataCapacity = 0;
    std::int64_t dataUsed = 0;
    bool full = false;  // a record did not fit and was dropped
};

struct TrackMarks {
    std::int32_t mfmIds = 0;     // IDs read cleanly, each encoding
    std::int32_t fmIds = 0;      // FM at the cells' own rate
    std::int32_t fmHalfIds = 0;  // FM at half the cells' rate
    std::int32_t badIds = 0;     // ID fields whose CRC failed
};

// Appends the records of every whole revolution of `cells` to `store`, in the
// order their IDs come, revolution after revolution. A data field is read on
// past a revolution's end, so that a sector across the index is whole.
TrackMarks decodeTrack(const CellTrack& cells, RecordStore& store);

}  // namespace d88::flux

#endif
