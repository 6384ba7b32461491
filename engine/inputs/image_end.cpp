// SPDX-License-Identifier: MIT
#include "engine/inputs/image_end.h"

#include "engine/inputs/image_format.h"
#include "engine/support/text_buffer.h"

namespace pralk {

bool findCutShort(const d88::D88Image& image, CutShort& out) {
    const ImageOrigin& origin = imageOrigin(image);
    if (origin.format != ImageFormat::D88) {
        const d88::Translation& t = origin.translation;
        if (t.cutShort) {
            out = CutShort{0, t.fileEnd, t.trackEnd, true, t.cutTrack};
        }
        return t.cutShort;
    }
    // One look at the file's size, not one for each disk.
    const std::int64_t size = image.fileSize();
    if (size < 0) {
        return false;
    }
    for (std::int32_t k = 0; k < image.diskCount(); ++k) {
        const std::int64_t end = image.diskEnd(k);
        if (end > size) {
            out = CutShort{k, size, end};
            return true;
        }
    }
    return false;
}

std::size_t renderCutShort(const CutShort& cut, char* out, std::size_t size) {
    TextBuffer text(out, size);
    if (cut.imd && cut.track >= 0) {
        text.add(
            "the image is cut short: the file ends at byte %lld, inside track %d, which ends at byte %lld or later",
            static_cast<long long>(cut.fileEnd), static_cast<int>(cut.track), static_cast<long long>(cut.diskEnd));
        return text.length();
    }
    if (cut.imd) {
        text.add(
            "the image is cut short: the file ends at byte %lld, inside a track record that ends at byte %lld or "
            "later",
            static_cast<long long>(cut.fileEnd), static_cast<long long>(cut.diskEnd));
        return text.length();
    }
    text.add(
        "the image is cut short: the file ends at byte %lld, inside disk %d, which ends at byte %lld by its size "
        "field",
        static_cast<long long>(cut.fileEnd), static_cast<int>(cut.disk), static_cast<long long>(cut.diskEnd));
    return text.length();
}

}  // namespace pralk
