// SPDX-License-Identifier: MIT
// What a sector record's header says beside its ID: how the sector was recorded
// (density, a deleted-data mark) and how the dump read it (the status the disk
// BIOS answered). The reads deliver a sector's bytes whatever these say; callers
// decide what to trust.
#ifndef D88_RECORD_FLAGS_H
#define D88_RECORD_FLAGS_H

#include <cstdint>

namespace d88 {

// Density byte (offset 6): 0x00 double density (MFM), 0x40 single density (FM);
// 2HD dumps may carry other values.
inline constexpr std::uint8_t kDoubleDensity = 0x00;
inline constexpr std::uint8_t kSingleDensity = 0x40;
// Deleted-data byte (offset 7): 0x10 when the sector carries a deleted-data
// address mark.
inline constexpr std::uint8_t kDeletedData = 0x10;

// The status byte (offset 8) is read by its high nibble.
inline constexpr std::uint8_t kStatusMask = 0xF0;
inline constexpr std::uint8_t kStatusClean = 0x00;
inline constexpr std::uint8_t kStatusDeleted = 0x10;  // a notice: the data read cleanly
inline constexpr std::uint8_t kStatusIdCrc = 0xA0;
inline constexpr std::uint8_t kStatusDataCrc = 0xB0;
inline constexpr std::uint8_t kStatusNoAddressMark = 0xE0;
inline constexpr std::uint8_t kStatusNoDataMark = 0xF0;

struct RecordFlags {
    std::uint8_t density = kDoubleDensity;
    std::uint8_t deleted = 0;
    std::uint8_t status = kStatusClean;
    std::uint16_t dataLength = 0;  // data bytes the record holds

    bool isDeleted() const { return deleted == kDeletedData || (status & kStatusMask) == kStatusDeleted; }
    // The dump recorded a failure reading the sector: its bytes, if any, are
    // what the controller delivered, not to be trusted.
    bool readWithError() const {
        const std::uint8_t s = status & kStatusMask;
        return s != kStatusClean && s != kStatusDeleted;
    }
    // Nothing beside the ID and the length is set.
    bool isPlain() const { return density == 0 && deleted == 0 && status == 0; }
};

// What the dump recorded for a status byte, in a few words ("data CRC error");
// "read cleanly" for a clean one and "status 0xNN" for one with no usual name
// (written into `other`, which needs 12 bytes).
inline const char* statusText(std::uint8_t status, char (&other)[12]) {
    switch (status & kStatusMask) {
        case kStatusClean:
            return "read cleanly";
        case kStatusDeleted:
            return "deleted data";
        case kStatusIdCrc:
            return "ID CRC error";
        case kStatusDataCrc:
            return "data CRC error";
        case kStatusNoAddressMark:
            return "no address mark";
        case kStatusNoDataMark:
            return "no data mark";
        default:
            break;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[] = {'s', 't', 'a', 't', 'u', 's', ' ', '0', 'x', kHex[status >> 4], kHex[status & 0x0F], '\0'};
    for (int i = 0; i < 12; ++i) {
        other[i] = text[i];
    }
    return other;
}

// A record as the listing gives it: its ID and its flags.
struct SectorRecord {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    RecordFlags flags;
};

// What a read by ID found: whether a record of that ID is on the track, its
// flags, and whether a second record of the same ID follows it (a fault of some
// dumping tools; the read takes the first).
struct FoundSector {
    bool found = false;
    bool repeated = false;
    RecordFlags flags;
};

}  // namespace d88

#endif
