// SPDX-License-Identifier: MIT
// A failed replacement of a file as data: what every writer (the cut, the put,
// the repair) records of it, below the words engine/render gives it.
#ifndef ENGINE_SUPPORT_FAILED_REPLACEMENT_H
#define ENGINE_SUPPORT_FAILED_REPLACEMENT_H

#include "engine/support/safe_file.h"

namespace pralk {

// A failed replacement of `name`: where it stopped and its errno (for Keep, no
// errno: the index of the kept file it would have replaced).
struct ReplacementFailure {
    ReplacementFile::Failure failure = ReplacementFile::Failure::None;
    int error = 0;
    // Whether the name held something before the run: a create that fails over
    // it is a replacement that cannot be made.
    bool nameExisted = false;
};

// What a failed replacement's file is known as, for a writer that knows: the
// failure, its errno, and whether the name holds something now (looked up here).
ReplacementFailure replacementFailureOf(const ReplacementFile& file, const char* name);

}  // namespace pralk

#endif
