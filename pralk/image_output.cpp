// SPDX-License-Identifier: MIT
#include "pralk/image_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pralk {

bool isStandardOutput(const char* out) { return out != nullptr && std::strcmp(out, "-") == 0; }

std::FILE* progressStream(const char* out) { return isStandardOutput(out) ? stderr : stdout; }

const char* outputName(const char* out) { return isStandardOutput(out) ? "standard output" : out; }

bool standardOutputTakesImage(const char* out) {
    if (!isStandardOutput(out) || isatty(STDOUT_FILENO) != 1) {
        return true;
    }
    std::fputs("pralk: not writing a disk image to a terminal; redirect standard output to a file or a pipe\n", stderr);
    return false;
}

std::int32_t standardOutputAmong(const FileId* keep, std::int32_t count) {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        if (keep[k].known && keep[k].device == st.st_dev && keep[k].inode == st.st_ino) {
            return k;
        }
    }
    return -1;
}

bool ImageOutput::fail(ReplacementFile::Failure failure, int error) {
    failure_ = failure;
    error_ = error;
    return false;
}

bool ImageOutput::begin(const char* name, const FileId* keep, std::int32_t keepCount, Durability durability) {
    toStandardOutput_ = isStandardOutput(name);
    if (!toStandardOutput_) {
        return file_.begin(name, keep, keepCount, durability);
    }
    durability_ = durability;
    // What stdio holds goes before the image, not into it.
    std::fflush(stdout);
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0) {
        return fail(ReplacementFile::Failure::Create, errno);
    }
    regular_ = S_ISREG(st.st_mode);
    const std::int32_t k = standardOutputAmong(keep, keepCount);
    return k < 0 || fail(ReplacementFile::Failure::Keep, static_cast<int>(k));
}

bool ImageOutput::write(const std::uint8_t* data, std::size_t length) {
    if (!toStandardOutput_) {
        return file_.write(data, length);
    }
    if (failure_ != ReplacementFile::Failure::None) {
        return false;
    }
    while (length > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(ReplacementFile::Failure::Write, n < 0 ? errno : EIO);
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ImageOutput::commit() {
    if (!toStandardOutput_) {
        return file_.commit();
    }
    if (failure_ != ReplacementFile::Failure::None) {
        return false;
    }
    // A pipe has no disk to wait for; a file standard output was redirected to has.
    if (durability_ == Durability::Synced && regular_ && fsync(STDOUT_FILENO) != 0) {
        return fail(ReplacementFile::Failure::Sync, errno);
    }
    return true;
}

}  // namespace pralk
