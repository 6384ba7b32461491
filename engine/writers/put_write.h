// SPDX-License-Identifier: MIT
// The put's write: whether OUT may take the copy, found before a byte is
// written, and the copy of the image with the plan's records changed, replacing
// OUT whole or not at all.
#ifndef ENGINE_WRITERS_PUT_WRITE_H
#define ENGINE_WRITERS_PUT_WRITE_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/inputs/image_format.h"
#include "engine/support/image_output.h"
#include "engine/support/safe_file.h"
#include "engine/writers/put.h"
#include "engine/writers/put_files.h"

namespace pralk {

struct PutWriteResult {
    enum class Failure {
        None,
        Out,         // OUT could not be replaced: `out`, `error`, `outExisted`, `keptIndex`
        ReadFailed,  // reading the image failed (`error`; 0: it changed while being read)
        BadPatch,    // the image's records overlap, or changed while being read
        NoForm,      // the image's format cannot carry track `track` as changed (`formFault`)
        Scratch,     // the working copy of the changed disk could not be kept (`error`)
    };
    Failure failure = Failure::None;
    ReplacementFile::Failure out = ReplacementFile::Failure::None;
    int error = 0;
    bool outExisted = false;          // OUT's name held something when it failed
    std::int32_t keptIndex = -1;      // Keep: the file of the keep list OUT stands for (0: the image)
    std::int32_t track = -1;          // NoForm: the track
    const char* formFault = nullptr;  // NoForm: why, in a few words
};

// Whether OUT can be written without writing it: not a file the put reads,
// not a folder, not a file the user may not write, in a folder that takes files.
bool checkPutOut(const char* out, const PutKeepList& keep, PutWriteResult& result);

// The failure of `file`, begun on OUT, in `result`; false.
bool outputFailed(const char* out, const ImageOutput& file, PutWriteResult& result);

// Writes the copy of `image` with `plan`'s patches to `file`, begun on OUT
// (`buffer` of `size` bytes for the copy), and commits it. True when OUT holds it.
// The copy keeps the format `origin` says the image was: for a D88 file the
// file copied with the records changed; for another, the changed disk written
// back into that format (engine/inputs/image_format.h).
bool writePut(d88::D88Image& image, const PutPlan& plan, const ImageOrigin& origin, const char* out, ImageOutput& file,
              std::uint8_t* buffer, std::int32_t size, PutWriteResult& result);

}  // namespace pralk

#endif
