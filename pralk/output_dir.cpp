#include "pralk/output_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pralk {

bool enterOutputDirectory(const char* dir) {
    // A folder that cannot take files must stop the run before the first cut, not
    // fail fourteen times.
    if (chdir(dir) != 0 || access(".", W_OK) != 0) {
        std::fprintf(stderr, "pralk: cannot write into directory %s: %s\n", dir, std::strerror(errno));
        return false;
    }
    return true;
}

bool currentDirectoryTakesFiles() {
    if (access(".", W_OK) != 0) {
        std::fprintf(stderr, "pralk: cannot write into the current directory: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace pralk
