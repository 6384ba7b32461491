// SPDX-License-Identifier: MIT
// A copy of an image file in which chosen sector records hold new data: each
// such record gets its new bytes and the status byte its patch gives (a clean
// one, since it now holds what was written), and every other byte of the file, the other disks and any
// bytes past the last one included, is copied as it is. The copy is streamed, a
// buffer at a time, to a sink the caller gives; nothing here writes a file.
#ifndef D88_IMAGE_PATCH_H
#define D88_IMAGE_PATCH_H

#include <cstdint>

#include "d88/byte_sink.h"
#include "d88/d88_image.h"
#include "d88/export.h"

namespace d88 {

// One record to change: where its header begins in the file (as recordOffset
// tells it), its new data, exactly as many bytes as its header's data length,
// and its new status byte.
struct RecordPatch {
    std::int64_t recordOffset = 0;
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    std::uint8_t status = kStatusClean;
};

enum class PatchResult {
    Written,     // the whole copy went to the sink
    BadPatch,    // a patch overlaps another, is out of order, or does not fit its record: nothing went to the sink
    ReadFailed,  // reading the image failed, or it ended inside a patched record
    SinkFailed,  // the sink refused bytes
};

// Streams the open file of `image` to `sink` with `patches` applied. The patches
// are in file order and do not overlap; each is checked against the record
// header it names before the first byte goes out. `buffer` (bufferSize bytes, at
// least a sector header's) is the working room; a size above the reader's
// window reads the file without copying it through the window.
D88_EXPORT PatchResult writePatchedImage(D88Image& image, const RecordPatch* patches, std::int32_t patchCount,
                                         std::uint8_t* buffer, std::int32_t bufferSize, ByteSink sink, void* context);

}  // namespace d88

#endif
