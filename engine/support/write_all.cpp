// SPDX-License-Identifier: MIT
#include "engine/support/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace pralk {

bool writeAll(int fd, const void* data, std::size_t length, int& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            return false;
        }
        // POSIX gives no errno for a write of some bytes that takes none, and
        // trying again would loop. A file or pipe takes none only when it has no
        // room left (a device at its end), so the write fails as a full disk
        // does rather than with no reason.
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    error = 0;
    return true;
}

}  // namespace pralk
