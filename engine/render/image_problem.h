// SPDX-License-Identifier: MIT
// The one text of each reason an image cannot be cut or checked, in the two
// places it is said: a line of its own on standard error, and after "IMAGE: " in
// a collection's line.
#ifndef ENGINE_RENDER_IMAGE_PROBLEM_H
#define ENGINE_RENDER_IMAGE_PROBLEM_H

#include <cstddef>
#include <cstdint>

#include "engine/inputs/image_source.h"

namespace pralk {

enum class ProblemForm {
    Line,       // "PROGRAM: cannot open IMAGE: REASON\n", "PROGRAM: IMAGE: no disk 2; ...\n"
    AfterName,  // "cannot open: REASON", "no disk 2; ...": no line end
};

// The text for `opened`, into out (size bytes, cut short when it does not fit);
// `diskCount` is how many disks the image it was opened into holds and `disk`
// the disk asked for. Empty for no problem. Returns the length the whole text
// needs, as snprintf does. `program` is used by the Line form only.
std::size_t describeImageProblem(char* out, std::size_t size, ProblemForm form, const char* program,
                                 const OpenedImage& opened, std::int32_t diskCount, std::int32_t disk);

// The reason in a few words, as the JSON of a refused image gives it: the errno's
// text for a failure of the system, the judgement for an image of another kind;
// null for the others.
const char* imageProblemReason(const OpenedImage& opened);

}  // namespace pralk

#endif
