// SPDX-License-Identifier: MIT
#include "engine/inputs/image_end.h"

#include "engine/inputs/image_format.h"

namespace pralk {

bool findCutShort(const d88::D88Image& image, CutShort& out) {
    const ImageOrigin& origin = imageOrigin(image);
    if (origin.format != ImageFormat::D88) {
        // The image now reads the translated disk, so the file's own end comes from what the
        // translation noted.
        const d88::Translation& t = origin.translation;
        if (t.cutShort) {
            out = CutShort{0, t.fileEnd, t.trackEnd, true, t.cutTrack};
        }
        return t.cutShort;
    }
    // One look at the file's size, not one for each disk.
    const std::int64_t size = image.fileSize();
    // Against an unknown size, -1, any disk would seem cut short.
    if (size < 0) {
        return false;
    }
    for (std::int32_t k = 0; k < image.diskCount(); ++k) {
        const std::int64_t end = image.diskEnd(k);
        // A disk ending exactly at the file's end is whole: one ending at 1000 is cut by size 999,
        // not by 1000.
        if (end > size) {
            out = CutShort{k, size, end};
            return true;
        }
    }
    return false;
}

}  // namespace pralk
