// SPDX-License-Identifier: MIT
#include "engine/inputs/temporary_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pralk {

// Creates unnamed scratch files, on disk or in memory, that vanish when their last descriptor
// closes. The memory variant falls back to the disk one, which itself falls back from O_TMPFILE to
// mkstemp followed by unlink.
int makeTemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') {
        dir = "/tmp";
    }
#ifdef O_TMPFILE
    const int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // File systems without O_TMPFILE say so with one of these.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
#endif
    char path[4096];
    // A result equal to the buffer size already means truncation, since the count leaves out the
    // terminator.
    if (std::snprintf(path, sizeof path, "%s/pralk-XXXXXX", dir) >= static_cast<int>(sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int named = mkstemp(path);
    if (named >= 0) {
        unlink(path);
    }
    return named;
}

int makeMemoryFile() {
#ifdef MFD_CLOEXEC
    const int fd = memfd_create("pralk", MFD_CLOEXEC);
    if (fd >= 0) {
        return fd;
    }
#endif
    return makeTemporaryFile();
}

}  // namespace pralk
