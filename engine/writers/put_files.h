// SPDX-License-Identifier: MIT
// The files a put takes: each file of the plan as DIR holds it, read into the
// caller's buffers, and the files the put reads (the image and those of DIR),
// which its output never replaces.
#ifndef ENGINE_WRITERS_PUT_FILES_H
#define ENGINE_WRITERS_PUT_FILES_H

#include <cstddef>
#include <cstdint>

#include "engine/plan/plan.h"
#include "engine/support/safe_file.h"
#include "engine/writers/put.h"

namespace pralk {

inline constexpr std::size_t kPutPathSize = 4096;

// The image and the files of DIR: never replaced by OUT. The image is first.
struct PutKeepList {
    FileId ids[1 + kPlanFileCount];
    const char* names[1 + kPlanFileCount];
    std::int32_t count = 0;
};

// What DIR holds of the plan's files; large, so the caller keeps it out of its stack.
struct PutInputs {
    int dirError = 0;  // errno when DIR cannot be read; nothing else is filled then
    PutSource sources[kPlanFileCount];
    char paths[kPlanFileCount][kPutPathSize];
    std::uint8_t data[kPlanFileCount][largestRun()];
    PutKeepList keep;
    // Whether DIR holds any of the plan's files.
    bool anyPresent() const;
};

// Reads the plan's files from `dir` (nullptr: the current folder, whose files are
// named as the cut names them) into `in`, its keep list starting with the image
// (`image`, named `imageName`). False when DIR cannot be read (in.dirError).
bool loadPutFiles(const char* dir, const FileId& image, const char* imageName, PutInputs& in);

}  // namespace pralk

#endif
