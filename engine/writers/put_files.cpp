// SPDX-License-Identifier: MIT
#include "engine/writers/put_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

namespace pralk {

namespace {

// Reads the file at `path` into `dest` (room for limit bytes), as `source`. A
// file that is not there is absent; one longer than `limit` is not read.
void readSource(const char* path, std::uint8_t* dest, std::int32_t limit, PutSource& source, PutKeepList& keep) {
    source = PutSource{};
    // Not blocking: a FIFO or a device in DIR is refused, not waited on.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        source.present = errno != ENOENT;
        source.readError = source.present ? errno : 0;
        return;
    }
    source.present = true;
    source.bytes = dest;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        source.readError = errno;
        close(fd);
        return;
    }
    source.regular = S_ISREG(st.st_mode);
    source.length = st.st_size;
    if (!source.regular || st.st_size > limit) {
        close(fd);
        return;
    }
    keep.ids[keep.count] = FileId{true, st.st_dev, st.st_ino};
    keep.names[keep.count++] = path;
    std::int64_t got = 0;
    while (got < st.st_size) {
        const ssize_t n = read(fd, dest + got, static_cast<std::size_t>(st.st_size - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            source.readError = errno;
            break;
        }
        // A file that shrank while being read ends where it now ends.
        if (n == 0) {
            break;
        }
        got += n;
    }
    source.length = got;
    close(fd);
}

}  // namespace

bool PutInputs::anyPresent() const {
    return std::any_of(std::begin(sources), std::end(sources), [](const PutSource& s) { return s.present; });
}

bool loadPutFiles(const char* dir, const FileId& image, const char* imageName, PutInputs& in) {
    const char* folder = dir != nullptr ? dir : ".";
    struct stat st {};
    in.dirError = 0;
    if (stat(folder, &st) != 0 || (S_ISDIR(st.st_mode) && access(folder, R_OK | X_OK) != 0)) {
        in.dirError = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        in.dirError = ENOTDIR;
    }
    if (in.dirError != 0) {
        return false;
    }
    in.keep.ids[0] = image;
    in.keep.names[0] = imageName;
    in.keep.count = 1;
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        const PlanFile& f = kPlan.files[k];
        // Files of the current folder are named as the cut names them.
        std::snprintf(in.paths[k], kPutPathSize, "%s%s%s", dir != nullptr ? dir : "", dir != nullptr ? "/" : "",
                      f.name);
        readSource(in.paths[k], in.data[k], f.length, in.sources[k], in.keep);
    }
    return true;
}

}  // namespace pralk
