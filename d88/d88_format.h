// SPDX-License-Identifier: MIT
// The D88 disk-image layout: one or more disks back to back, each a fixed header
// (name, media type, size, track table) followed by tracks of sector records.
#ifndef D88_D88_FORMAT_H
#define D88_D88_FORMAT_H

#include <cstdint>

#include "d88/record_flags.h"

namespace d88 {

// Disk header.
inline constexpr std::int32_t kDiskHeaderSize = 0x2B0;
inline constexpr std::int32_t kDiskNameOffset = 0x00;
inline constexpr std::int32_t kDiskNameLength = 16;
inline constexpr std::int32_t kWriteProtectOffset = 0x1A;
// Writers put 0x00 (writable) or 0x10 (protected) at 0x1A; any other value
// counts as protected.
inline constexpr std::uint8_t kNotWriteProtected = 0x00;
inline constexpr std::uint8_t kWriteProtected = 0x10;
inline constexpr std::int32_t kMediaTypeOffset = 0x1B;
// The media types writers put at 0x1B.
inline constexpr std::int32_t kMedia2D = 0x00;
inline constexpr std::int32_t kMedia2DD = 0x10;
inline constexpr std::int32_t kMedia2HD = 0x20;
// A media type's usual name ("2D", "2DD", "2HD"), or "-" for a byte that names none.
constexpr const char* mediaTypeName(std::int32_t media) {
    return media == kMedia2D ? "2D" : media == kMedia2DD ? "2DD" : media == kMedia2HD ? "2HD" : "-";
}
inline constexpr std::int32_t kDiskSizeOffset = 0x1C;
inline constexpr std::int32_t kTrackTableOffset = 0x20;
inline constexpr std::int32_t kTrackCount = 164;
inline constexpr std::int32_t kTrackEntrySize = 4;
static_assert(kTrackTableOffset + kTrackCount * kTrackEntrySize == kDiskHeaderSize,
              "the track table ends the disk header");
// Some writers keep a table of 160 tracks and start the first track right after
// it, where the last four entries would be: those then hold record bytes.
inline constexpr std::int32_t kShortTrackCount = 160;
inline constexpr std::int32_t kShortHeaderSize = kTrackTableOffset + kShortTrackCount * kTrackEntrySize;

// A reader looks at no more disks than this in one file.
inline constexpr std::int32_t kMaxDisks = 64;

// Sector header, at the start of every sector record; the data follows it directly.
inline constexpr std::int32_t kSectorHeaderSize = 16;
inline constexpr std::int32_t kSectorIdSize = 4;  // C, H, R, N
inline constexpr std::int32_t kSectorCountOffset = 0x04;
inline constexpr std::int32_t kDensityOffset = 0x06;
inline constexpr std::int32_t kDeletedOffset = 0x07;
inline constexpr std::int32_t kStatusOffset = 0x08;
inline constexpr std::int32_t kDataLengthOffset = 0x0E;
static_assert(kDataLengthOffset + 2 == kSectorHeaderSize, "the data length ends the sector header");

// Size codes 0 to 23 keep the nominal size 128 << N a positive 32-bit value.
inline constexpr std::int32_t kMaxSizeCode = 23;

// The most records a caller takes from one track, for its fixed buffers: more
// than any track of a real disk holds (26 sectors of 128 bytes on 2HD, or a
// protection's many small ones), so a longer listing is a damaged one.
inline constexpr std::int32_t kMaxTrackRecords = 256;

// The widest values the 16-bit fields of a record hold: its track's record count
// and its data length.
inline constexpr std::int32_t kMaxRecordCount = 0xFFFF;
inline constexpr std::int32_t kMaxDataLength = 0xFFFF;

inline std::uint16_t readLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Assembled unsigned, then mapped onto the signed range without relying on
// implementation-defined narrowing.
inline std::int32_t readLe32(const std::uint8_t* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    const std::int64_t wide =
        v <= 0x7FFFFFFFu ? static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v) - 0x100000000LL;
    return static_cast<std::int32_t>(wide);
}

// The encoding of the two above, byte by byte; a signed 32-bit value is stored as
// its two's-complement bits.
inline void writeLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFFu);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writeLe32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
    }
}

// The fields of a sector header that the reader interprets.
struct SectorHeader {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
    std::uint16_t count;  // records in this track, repeated in every record
    RecordFlags flags;    // flags.dataLength: data bytes after this header; never derived from N
};

inline SectorHeader decodeSectorHeader(const std::uint8_t* p) {
    RecordFlags flags;
    flags.density = p[kDensityOffset];
    flags.deleted = p[kDeletedOffset];
    flags.status = p[kStatusOffset];
    flags.dataLength = readLe16(p + kDataLengthOffset);
    return SectorHeader{p[0], p[1], p[2], p[3], readLe16(p + kSectorCountOffset), flags};
}

// The 16 header bytes of a record: the fields above, the bytes the reader does
// not interpret zero.
inline void encodeSectorHeader(const SectorHeader& header, std::uint8_t* p) {
    for (std::int32_t i = 0; i < kSectorHeaderSize; ++i) {
        p[i] = 0;
    }
    p[0] = header.c;
    p[1] = header.h;
    p[2] = header.r;
    p[3] = header.n;
    writeLe16(p + kSectorCountOffset, header.count);
    p[kDensityOffset] = header.flags.density;
    p[kDeletedOffset] = header.flags.deleted;
    p[kStatusOffset] = header.flags.status;
    writeLe16(p + kDataLengthOffset, header.flags.dataLength);
}

}  // namespace d88

#endif
