// SPDX-License-Identifier: MIT
// Images of other formats, translated at the edge into the D88 disk the rest
// reads: an IMD file (by its first bytes) or a raw sector image (by its size,
// where it is no D88 disk). What the translation learned of the file beside the
// disk is kept for the lines that name the format; nothing else past the edge
// knows it.
#ifndef ENGINE_INPUTS_IMAGE_FORMAT_H
#define ENGINE_INPUTS_IMAGE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "d88/byte_sink.h"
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
    std::string imdText;           // IMD: the header line and comment, all before the 0x1A
};

// What `image` was opened from by the last translateOpened (a D88 file when it
// was never translated).
const ImageOrigin& imageOrigin(const d88::D88Image& image);

// The size of the file `image` was opened from: for an IMD or raw image the
// file translated, not the D88 disk read in its place; -1 when not known.
std::int64_t imageFileSize(const d88::D88Image& image);

// Records of an IMD or raw image whose bytes were the dump's filler for a sector
// it could not read, as its translation counted them; 0 for a D88 image, whose
// filler the reads of a sector find (engine/plan/sector_read.h) one by one.
std::int32_t fillerRecords(const d88::D88Image& image);

enum class TranslateOutcome : std::uint8_t {
    D88,         // a D88 image: `image` is as it was opened
    Translated,  // `image` now reads the D88 disk translated from the file
    Refused,     // begins as IMD does, but no reading can place it: why in `reason`
    Failed,      // reading the file or keeping the translation failed: errno in `error`
};

// Looks at the file just opened into `image`: an IMD or a raw image is
// translated into memory kept for the image, which `image` then reads in its
// place through a stream over it (cheaper than a file's pages to fill). `path` names the file where it is one that can
// be mapped (nullptr for a stream taken in), which spares a copy. Remembers the image's origin for imageOrigin.
TranslateOutcome translateOpened(d88::D88Image& image, const char* path, const char*& reason, int& error);

// What writing a disk back into its image's format came to.
struct OriginWrite {
    enum class Failure : std::uint8_t {
        None,
        NoForm,      // the format cannot carry track `track`: `fault` says why
        ReadFailed,  // reading `disk` failed: errno in `error`
        Sink,        // the sink refused bytes
    };
    Failure failure = Failure::None;
    std::int32_t track = -1;
    const char* fault = nullptr;
    int error = 0;
};

// Writes the selected disk of `disk`, the D88 disk translated from an image of
// `origin`'s format (changed since, or not), in that format to sink(context,
// ...): an IMD image with the text before the 0x1A and each track's mode as the
// image had them and the records written again in the disk's order and states;
// a raw image as its sectors by the formula. What the format cannot carry is
// refused before a byte goes out. False with `out` saying why.
bool writeInOriginFormat(d88::D88Image& disk, const ImageOrigin& origin, d88::ByteSink sink, void* context,
                         OriginWrite& out);

}  // namespace pralk

#endif
