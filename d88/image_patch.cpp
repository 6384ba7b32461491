// SPDX-License-Identifier: MIT
#include "d88/image_patch.h"

#include <algorithm>
#include <cstring>

#include "d88/d88_format.h"

namespace d88 {

namespace {

std::int64_t patchEnd(const RecordPatch& p) { return p.recordOffset + kSectorHeaderSize + p.length; }

// Whether every patch names a record whose header holds its length, in file order
// and apart from the next.
bool patchesFit(D88Image& image, const RecordPatch* patches, std::int32_t patchCount) {
    std::int64_t previousEnd = 0;
    for (std::int32_t k = 0; k < patchCount; ++k) {
        const RecordPatch& p = patches[k];
        if (p.recordOffset < previousEnd || p.length < 0 || p.data == nullptr) {
            return false;
        }
        std::uint8_t header[kSectorHeaderSize];
        if (image.readFileBytes(p.recordOffset, header, kSectorHeaderSize) < kSectorHeaderSize ||
            decodeSectorHeader(header).flags.dataLength != p.length) {
            return false;
        }
        previousEnd = patchEnd(p);
    }
    return true;
}

// Applies to the bytes of the file at [start, start + length), held in `bytes`,
// what the patches from `first` on change there; returns the first patch that
// reaches past them.
std::int32_t applyPatches(const RecordPatch* patches, std::int32_t patchCount, std::int32_t first, std::int64_t start,
                          std::uint8_t* bytes, std::int32_t length) {
    const std::int64_t end = start + length;
    std::int32_t k = first;
    for (; k < patchCount && patches[k].recordOffset < end; ++k) {
        const RecordPatch& p = patches[k];
        const std::int64_t status = p.recordOffset + kStatusOffset;
        if (status >= start && status < end) {
            bytes[status - start] = p.status;
        }
        const std::int64_t dataStart = p.recordOffset + kSectorHeaderSize;
        const std::int64_t from = std::max(dataStart, start);
        const std::int64_t to = std::min(patchEnd(p), end);
        if (from < to) {
            std::memcpy(bytes + (from - start), p.data + (from - dataStart), static_cast<std::size_t>(to - from));
        }
        // A record that goes on into the next buffer is applied there too.
        if (patchEnd(p) > end) {
            break;
        }
    }
    return k;
}

}  // namespace

PatchResult writePatchedImage(D88Image& image, const RecordPatch* patches, std::int32_t patchCount,
                              std::uint8_t* buffer, std::int32_t bufferSize, ByteSink sink, void* context) {
    const std::int32_t errorsBefore = image.ioErrors().count;
    if (bufferSize < kSectorHeaderSize || !patchesFit(image, patches, patchCount)) {
        return image.ioErrors().count != errorsBefore ? PatchResult::ReadFailed : PatchResult::BadPatch;
    }
    std::int64_t pos = 0;
    std::int32_t next = 0;
    for (;;) {
        const std::int32_t got = image.readFileBytes(pos, buffer, bufferSize);
        if (image.ioErrors().count != errorsBefore) {
            return PatchResult::ReadFailed;
        }
        if (got == 0) {
            break;
        }
        next = applyPatches(patches, patchCount, next, pos, buffer, got);
        if (!sink(context, buffer, got)) {
            return PatchResult::SinkFailed;
        }
        pos += got;
    }
    // The file ended inside a patched record: the copy lacks part of what was
    // to be written.
    return next < patchCount ? PatchResult::ReadFailed : PatchResult::Written;
}

}  // namespace d88
