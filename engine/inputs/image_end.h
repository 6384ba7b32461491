// SPDX-License-Identifier: MIT
// Whether the image file ends before a disk of it does, as the disk's size
// field gives its end: an image cut short, say by an incomplete download. A
// trailing piece too short for a disk header is no disk. Its words are
// engine/render/image_lines.h's.
#ifndef ENGINE_INPUTS_IMAGE_END_H
#define ENGINE_INPUTS_IMAGE_END_H

#include <cstdint>

#include "d88/d88_image.h"

namespace pralk {

struct CutShort {
    std::int32_t disk;        // the first disk the file ends inside
    std::int64_t fileEnd;     // the file's size
    std::int64_t diskEnd;     // where that disk ends by its size field; for IMD, where its track would end at the least
    bool imd = false;         // an IMD file that ends inside a track record
    std::int32_t track = -1;  // IMD: that track's index; -1 when its header is cut too
};

// True, with where, when the open file of `image` ends inside one of its disks,
// or the IMD file it was translated from inside a track.
bool findCutShort(const d88::D88Image& image, CutShort& out);

}  // namespace pralk

#endif
