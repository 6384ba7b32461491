// SPDX-License-Identifier: MIT
// An IMD image translated into one D88 disk: a track record of cylinder C and
// head H becomes track C x 2 + H; each sector a record with the ID its maps give
// (the physical cylinder and head where a map is absent), N the size code, FM for
// modes 0-2 and MFM for 3-5. A data error is a copy with a data CRC error status,
// a record of type 0 one of no data with a "no data mark" status, a deleted type
// carries the deleted-data mark, a compressed one is expanded to its fill byte.
// A copy that is the dump's filler (d88/filler.h) is written with no data. The
// comment's first line names the disk.
#ifndef D88_IMD_READER_H
#define D88_IMD_READER_H

#include <cstdint>

#include "d88/export.h"
#include "d88/translation.h"

namespace d88 {

// Whether `length` bytes at `start` begin as an IMD file does.
D88_EXPORT bool looksLikeImd(const std::uint8_t* start, std::int64_t length);

// Translates the IMD file of `length` bytes at `file` and hands the D88 disk to
// sink(context, ...). Lenient where writers differ (any header line; the map
// flags masked off the head byte; a size table). Refuses, writing nothing, what
// no reading can place (an unknown mode or record type, a size code above 6 that
// is not 0xFF, a head above 1, a cylinder past the D88 track table, a track given
// twice), saying why in out.reason. A file that ends inside a track record is
// cut short: the tracks before it are written and out.cutShort says where. True
// when a disk was written.
D88_EXPORT bool translateImd(const std::uint8_t* file, std::int64_t length, const TranslationMemory& memory,
                             TranslationSink sink, void* context, Translation& out);

}  // namespace d88

#endif
