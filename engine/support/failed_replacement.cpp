// SPDX-License-Identifier: MIT
#include "engine/support/failed_replacement.h"

#include <sys/stat.h>

namespace pralk {

ReplacementFailure replacementFailureOf(const ReplacementFile& file, const char* name) {
    ReplacementFailure f;
    f.failure = file.failure();
    f.error = file.error();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as a name
    // that holds something.
    f.nameExisted = lstat(name, &st) == 0;
    return f;
}

}  // namespace pralk
