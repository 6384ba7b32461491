// SPDX-License-Identifier: MIT
// OUT of --put=OUT and --repair-to=OUT as the command line gives it: a file's
// name, or "-" for standard output, which takes the image as it is written.
#ifndef PRALK_IMAGE_OUTPUT_H
#define PRALK_IMAGE_OUTPUT_H

#include <cstdint>
#include <cstdio>

#include "engine/render/replacement_failure.h"
#include "engine/support/image_output.h"
#include "engine/support/safe_file.h"

namespace pralk {

// Whether OUT names standard output.
bool isStandardOutput(const char* out);

// The stream of the writer's progress line ("putting ... NAME", "writing ...
// NAME"): standard error when the image itself goes to standard output.
std::FILE* progressStream(const char* out);

// OUT as messages name it: "standard output" for "-".
const char* outputName(const char* out);

// Says on stderr, in one line, that an image is not written to a terminal, when
// OUT is standard output and standard output is one; false then.
bool standardOutputTakesImage(const char* out);

// The index among `keep` (count of them) of the file OUT stands for, through any
// link or, for "-", the file standard output was redirected to; -1 when none.
std::int32_t outputAmong(const char* out, const FileId* keep, std::int32_t count);

// Begins `output` on OUT: standard output for "-", after what stdio holds for
// it has gone out, or the file of that name replaced whole.
bool beginOutput(ImageOutput& output, const char* out, const FileId* keep, std::int32_t keepCount,
                 Durability durability);

// The failure of `output` on OUT, for its line.
ReplacementFailure failureOf(const ImageOutput& output, const char* out);

}  // namespace pralk

#endif
