// SPDX-License-Identifier: MIT
// KryoFlux streams: one file per track and side (trackNN.S.raw), the flux in
// bytes of one to three, out-of-band blocks giving the index and the clocks.
#ifndef D88_FLUX_KRYOFLUX_READER_H
#define D88_FLUX_KRYOFLUX_READER_H

#include <cstdint>

#include "d88/export.h"
#include "d88/flux/flux_problems.h"
#include "d88/flux/flux_track.h"

namespace d88::flux {

inline constexpr std::uint8_t kKfFlux2Last = 0x07;  // 0x00-0x07: a two-byte flux
inline constexpr std::uint8_t kKfNop1 = 0x08;
inline constexpr std::uint8_t kKfNop2 = 0x09;
inline constexpr std::uint8_t kKfNop3 = 0x0A;
inline constexpr std::uint8_t kKfOverflow16 = 0x0B;
inline constexpr std::uint8_t kKfFlux3 = 0x0C;
inline constexpr std::uint8_t kKfOutOfBand = 0x0D;
inline constexpr std::uint8_t kKfFlux1First = 0x0E;  // 0x0E-0xFF: a one-byte flux
inline constexpr std::uint8_t kKfStreamInfo = 0x01;
inline constexpr std::uint8_t kKfIndex = 0x02;
inline constexpr std::uint8_t kKfStreamEnd = 0x03;
inline constexpr std::uint8_t kKfInfo = 0x04;
inline constexpr std::uint8_t kKfEnd = 0x0D;
inline constexpr std::int32_t kKfOutOfBandHeader = 4;  // 0x0D, type, 16-bit size
inline constexpr std::int32_t kKfIndexBody = 12;
inline constexpr std::int32_t kKfStreamEndBody = 8;
inline constexpr double kKfSampleClockHz = 18432000.0 * 73 / 14 / 4;
// Index blocks of one stream kept: a revolution lies between two.
inline constexpr std::int32_t kKfMaxIndexes = kMaxRevolutions + 1;

// A stream's first bytes are an out-of-band block.
bool isKryoFluxStream(const std::uint8_t* data, std::int64_t size);

// The track index (cylinder x 2 + side) a stream's file name gives, from its
// last path component "trackNN.S.raw"; -1 for another name.
D88_EXPORT std::int32_t kryoFluxTrackOfName(const char* path);

// The flux of one stream; its revolutions lie between its index blocks.
// Problems are said for `track`.
void readKryoFluxStream(const std::uint8_t* data, std::int64_t size, std::int32_t track, FluxTrack& out,
                        Problems& problems);

}  // namespace d88::flux

#endif
