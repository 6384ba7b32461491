// SPDX-License-Identifier: MIT
#include "pralk/output_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/support/safe_file.h"
#include "pralk/console.h"

namespace pralk {

namespace {

// DIR as given, once it is the current directory.
const char* enteredDirectory = nullptr;

}  // namespace

bool enterOutputDirectory(const char* dir) {
    // A folder that cannot take files must stop the run before the first cut, not
    // fail fourteen times.
    if (chdir(dir) != 0 || access(".", W_OK) != 0) {
        std::fprintf(stderr, "pralk: cannot write into directory %s: %s\n", dir, std::strerror(errno));
        return false;
    }
    enteredDirectory = dir;
    return true;
}

bool currentDirectoryTakesFiles() {
    if (access(".", W_OK) != 0) {
        std::fprintf(stderr, "pralk: cannot write into the current directory: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

bool syncOutputFolders() {
    const char* folder = nullptr;
    int error = 0;
    if (syncReplacedFolders(folder, error)) {
        return true;
    }
    const char* reason = std::strerror(error);
    if (std::strcmp(folder, ".") != 0) {
        reportError("pralk: cannot sync directory %s: %s\n", folder, reason);
    } else if (enteredDirectory != nullptr) {
        reportError("pralk: cannot sync directory %s: %s\n", enteredDirectory, reason);
    } else {
        reportError("pralk: cannot sync the current directory: %s\n", reason);
    }
    return false;
}

}  // namespace pralk
