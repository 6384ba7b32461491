// SPDX-License-Identifier: MIT
// The words for a replacement that failed, the same for every writer: the cut's
// files, the put's image and the repaired image. A front end prints them.
#ifndef ENGINE_RENDER_REPLACEMENT_FAILURE_H
#define ENGINE_RENDER_REPLACEMENT_FAILURE_H

#include <cstddef>

#include "engine/support/failed_replacement.h"

namespace pralk {

// Writes "PROGRAM: " and the line for `f` on `name`, line end included, into out
// (size bytes, cut short when it does not fit) and returns the length the whole
// line needs, as snprintf does. `keptAs` says what an output that is one of the
// run's inputs stands for ("the image being cut", "one of the dumps being
// repaired"): the line for Keep, which also serves a writer that finds it out
// before it begins.
int describeReplacementFailure(char* out, std::size_t size, const char* program, const char* name,
                               const ReplacementFailure& f, const char* keptAs);

}  // namespace pralk

#endif
