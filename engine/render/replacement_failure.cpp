// SPDX-License-Identifier: MIT
#include "engine/render/replacement_failure.h"

#include <cstdio>
#include <cstring>

namespace pralk {

// Each failure with wording of its own returns from inside the switch, while Write and None break
// out to the general "cannot write" line at the end. Every return passes on snprintf's count, so a
// result of size or more means the line was cut short.
int describeReplacementFailure(char* out, std::size_t size, const char* program, const char* name,
                               const ReplacementFailure& f, const char* keptAs) {
    // For Keep, f.error is the index of a kept file and not an errno, so that case prints keptAs
    // and leaves this text unused.
    const char* reason = std::strerror(f.error);
    switch (f.failure) {
        case ReplacementFile::Failure::Keep:
            return std::snprintf(out, size, "%s: not replacing %s: it is %s\n", program, name, keptAs);
        case ReplacementFile::Failure::Create:
            // A name that holds something already is one that cannot be replaced.
            return std::snprintf(out, size, "%s: cannot %s %s: %s\n", program, f.nameExisted ? "replace" : "create",
                                 name, reason);
        case ReplacementFile::Failure::Sync:
            return std::snprintf(out, size, "%s: cannot sync %s: %s\n", program, name, reason);
        case ReplacementFile::Failure::Replace:
            return std::snprintf(out, size, "%s: cannot replace %s: %s\n", program, name, reason);
        case ReplacementFile::Failure::Write:
        case ReplacementFile::Failure::None:
            break;
    }
    return std::snprintf(out, size, "%s: cannot write %s: %s\n", program, name, reason);
}

}  // namespace pralk
