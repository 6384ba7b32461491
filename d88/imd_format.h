// SPDX-License-Identifier: MIT
// The IMD (ImageDisk) layout: an ASCII header line and comment ended by 0x1A,
// then one record per track to the end of the file, each a five-byte header, the
// sector numbering map, the optional cylinder and head maps, an optional size
// table, and one data record per sector, a type byte and its bytes.
#ifndef D88_IMD_FORMAT_H
#define D88_IMD_FORMAT_H

#include <cstdint>

namespace d88 {

// Every IMD file begins with these four bytes; a reader checks nothing more of
// the header line, whose words differ between writers.
inline constexpr char kImdSignature[] = "IMD ";
inline constexpr std::int32_t kImdSignatureLength = 4;
static_assert(sizeof kImdSignature == kImdSignatureLength + 1, "the signature is four bytes");
inline constexpr std::uint8_t kImdCommentEnd = 0x1A;

// Track header, byte by byte.
inline constexpr std::int32_t kImdTrackHeaderSize = 5;
inline constexpr std::int32_t kImdModeOffset = 0;
inline constexpr std::int32_t kImdCylinderOffset = 1;
inline constexpr std::int32_t kImdHeadOffset = 2;
inline constexpr std::int32_t kImdCountOffset = 3;
inline constexpr std::int32_t kImdSizeCodeOffset = 4;

// Modes 0-2 are FM at 500, 300 and 250 kbps, 3-5 MFM at the same rates.
inline constexpr std::uint8_t kImdMode500Fm = 0;
inline constexpr std::uint8_t kImdMode300Fm = 1;
inline constexpr std::uint8_t kImdMode250Fm = 2;
inline constexpr std::uint8_t kImdMode500Mfm = 3;
inline constexpr std::uint8_t kImdMode300Mfm = 4;
inline constexpr std::uint8_t kImdMode250Mfm = 5;
inline constexpr std::uint8_t kImdMaxMode = 5;
constexpr bool imdModeIsFm(std::uint8_t mode) { return mode <= kImdMode250Fm; }
constexpr bool imdModeIs500(std::uint8_t mode) { return mode == kImdMode500Fm || mode == kImdMode500Mfm; }

// The head byte: the head in the low bits, the map flags above them.
inline constexpr std::uint8_t kImdCylinderMapFlag = 0x80;
inline constexpr std::uint8_t kImdHeadMapFlag = 0x40;
inline constexpr std::uint8_t kImdHeadMask = 0x3F;
inline constexpr std::uint8_t kImdMaxHead = 1;

// Size codes 0-6 give 128 << code bytes; 0xFF says a table of 16-bit sizes
// follows the maps.
inline constexpr std::uint8_t kImdMaxSizeCode = 6;
inline constexpr std::uint8_t kImdSizeTable = 0xFF;

// Data record types: 0 no data; for 1-8, type - 1 is a set of the bits below.
inline constexpr std::uint8_t kImdNoData = 0x00;
inline constexpr std::uint8_t kImdMaxRecordType = 0x08;
inline constexpr std::uint8_t kImdCompressedBit = 0x01;
inline constexpr std::uint8_t kImdDeletedBit = 0x02;
inline constexpr std::uint8_t kImdErrorBit = 0x04;
constexpr std::uint8_t imdRecordType(bool compressed, bool deleted, bool error) {
    return static_cast<std::uint8_t>(1 + (compressed ? kImdCompressedBit : 0) + (deleted ? kImdDeletedBit : 0) +
                                     (error ? kImdErrorBit : 0));
}
static_assert(imdRecordType(true, true, true) == kImdMaxRecordType, "types 1 to 8");

// The version a writer of this library puts on its header line.
inline constexpr const char* kImdWriterVersion = "1.18";

}  // namespace d88

#endif
