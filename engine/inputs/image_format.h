// SPDX-License-Identifier: MIT
// Images of other formats, translated at the edge into the D88 disk the rest
// reads: an IMD file (by its first bytes) or a raw sector image (by its size,
// where it is no D88 disk). What the translation learned of the file beside the
// disk is kept for the lines that name the format; nothing else past the edge
// knows it.
#ifndef ENGINE_INPUTS_IMAGE_FORMAT_H
#define ENGINE_INPUTS_IMAGE_FORMAT_H

#include <cstdint>

#include "d88/d88_image.h"
#include "d88/translation.h"

namespace pralk {

// The longest file of another format read: an IMD of the largest disk this
// reads (2HD, some 1.3 MB) fits many times over.
inline constexpr std::int64_t kMaxTranslatedBytes = std::int64_t{16} * 1024 * 1024;

enum class ImageFormat : std::uint8_t { D88, Imd, Raw };

// "D88", "IMD", "raw".
const char* formatName(ImageFormat format);

struct ImageOrigin {
    ImageFormat format = ImageFormat::D88;
    d88::Translation translation;  // for IMD and raw: what the file said beside the disk
};

// What `image` was opened from by the last translateOpened (a D88 file when it
// was never translated).
const ImageOrigin& imageOrigin(const d88::D88Image& image);

enum class TranslateOutcome : std::uint8_t {
    D88,         // a D88 image: `image` is as it was opened
    Translated,  // `image` now reads the D88 disk translated from the file
    Refused,     // begins as IMD does, but no reading can place it: why in `reason`
    Failed,      // reading the file or keeping the translation failed: errno in `error`
};

// Looks at the file just opened into `image`: an IMD or a raw image is
// translated into a temporary file with no name, which `image` then reads in
// its place. Remembers the image's origin for imageOrigin.
TranslateOutcome translateOpened(d88::D88Image& image, const char*& reason, int& error);

}  // namespace pralk

#endif
