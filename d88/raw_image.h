// SPDX-License-Identifier: MIT
// A raw sector image translated into one D88 disk: only the sectors' bytes, 16
// sectors of 256 bytes a side in track order, 40 cylinders (327,680 bytes, the
// 2D disk) or 80 (655,360, 2DD). Sector R of track T is at byte
// ((T x 16) + R - 1) x 256 with the ID C = T / 2, H = T mod 2, N = 1, MFM. The
// file records no read status, so every sector is written clean, but a copy that
// is the dump's filler (d88/filler.h) is written with no data.
#ifndef D88_RAW_IMAGE_H
#define D88_RAW_IMAGE_H

#include <cstdint>

#include "d88/export.h"
#include "d88/translation.h"

namespace d88 {

inline constexpr std::int32_t kRawSectorsPerTrack = 16;
inline constexpr std::int32_t kRawSectorSize = 256;
inline constexpr std::uint8_t kRawSizeCode = 1;
inline constexpr std::int32_t kRawTrackBytes = kRawSectorsPerTrack * kRawSectorSize;
inline constexpr std::int64_t kRaw2DBytes = std::int64_t{80} * kRawTrackBytes;
inline constexpr std::int64_t kRaw2DDBytes = std::int64_t{160} * kRawTrackBytes;
static_assert(kRaw2DBytes == 327680 && kRaw2DDBytes == 655360, "40 and 80 cylinders of two sides");
static_assert(kRaw2DDBytes / kRawTrackBytes <= kTrackCount, "a raw 2DD disk fits the track table");

// Whether a file of `length` bytes has a raw image's size.
constexpr bool hasRawImageSize(std::int64_t length) { return length == kRaw2DBytes || length == kRaw2DDBytes; }

// Translates the raw image of `length` bytes at `file` (a raw image's size) and
// hands the D88 disk to sink(context, ...); memory.records needs room for a
// record per sector and memory.data is not used. True when a disk was written.
D88_EXPORT bool translateRaw(const std::uint8_t* file, std::int64_t length, const TranslationMemory& memory,
                             TranslationSink sink, void* context, Translation& out);

// Writes the raw image of the disk whose tracks are `tracks` (kTrackCount
// entries, as d88/disk_writer.h takes them): `trackCount` tracks (80 or 160) of
// 16 sectors, sector R of track T from the first record of the track with ID
// (T / 2, T mod 2, R, 1) that holds its 256 bytes. The form has no room for a
// status, so a sector with no such record is written as the dump's filler
// (d88/filler.h), as a flux reader writes a sector it could not read. False when
// the sink refused bytes.
D88_EXPORT bool writeRawImage(const DiskWriterTrack* tracks, std::int32_t trackCount, TranslationSink sink,
                              void* context);

}  // namespace d88

#endif
