// SPDX-License-Identifier: MIT
// The CRC-16 of a floppy disk's ID and data fields: polynomial 0x1021, initial
// value 0xFFFF, not reflected, no final XOR; over a field and its stored CRC
// (big-endian) the result is 0.
#ifndef D88_FLUX_CRC16_H
#define D88_FLUX_CRC16_H

#include <cstdint>

namespace d88::flux {

inline constexpr std::uint16_t kCrcInitial = 0xFFFF;

struct CrcTable {
    std::uint16_t entry[256] = {};
    constexpr CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i << 8;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
            }
            entry[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
        }
    }
};
inline constexpr CrcTable kCrcTable{};

constexpr std::uint16_t crc16Byte(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc << 8) ^ kCrcTable.entry[((crc >> 8) ^ byte) & 0xFFu]);
}

constexpr std::uint16_t crc16(std::uint16_t crc, const std::uint8_t* data, std::int32_t length) {
    for (std::int32_t i = 0; i < length; ++i) {
        crc = crc16Byte(crc, data[i]);
    }
    return crc;
}

// The CRC after MFM's three 0xA1 sync bytes, where its fields' CRC starts.
inline constexpr std::uint16_t kCrcAfterMfmSync = crc16Byte(crc16Byte(crc16Byte(kCrcInitial, 0xA1), 0xA1), 0xA1);
static_assert(kCrcAfterMfmSync == 0xCDB4, "CRC-16 of A1 A1 A1");

}  // namespace d88::flux

#endif
