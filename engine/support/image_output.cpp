// SPDX-License-Identifier: MIT
#include "engine/support/image_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/support/write_all.h"

namespace pralk {

std::int32_t descriptorAmong(int fd, const FileId* keep, std::int32_t count) {
    struct stat st {};
    // Only a regular file can match; a pipe or terminal gives -1, and so does a descriptor that
    // fstat refuses.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        // Device and inode together identify a file whatever path or redirection led to it;
        // entries without a known identity are skipped.
        if (keep[k].known && keep[k].device == st.st_dev && keep[k].inode == st.st_ino) {
            return k;
        }
    }
    return -1;
}

// Records the failure for the descriptor path and returns false, so that callers can write "done
// || fail(...)".
bool ImageOutput::fail(ReplacementFile::Failure failure, int error) {
    failure_ = failure;
    error_ = error;
    return false;
}

bool ImageOutput::begin(const char* name, const FileId* keep, std::int32_t keepCount, Durability durability) {
    // -1 sends write, commit, failure and error to file_.
    fd_ = -1;
    return file_.begin(name, keep, keepCount, durability);
}

bool ImageOutput::beginDescriptor(int fd, const FileId* keep, std::int32_t keepCount, Durability durability) {
    // Set before anything can fail, because failure() and error() read this object's own fields
    // only when fd_ is not negative.
    fd_ = fd;
    durability_ = durability;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return fail(ReplacementFile::Failure::Create, errno);
    }
    regular_ = S_ISREG(st.st_mode);
    const std::int32_t k = descriptorAmong(fd, keep, keepCount);
    // For Keep the error field carries the index of the matching file, not an errno.
    return k < 0 || fail(ReplacementFile::Failure::Keep, static_cast<int>(k));
}

bool ImageOutput::write(const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0) {
        return file_.write(data, length);
    }
    // Once something has failed, nothing more is sent, and the first failure stays the one
    // reported.
    if (failure_ != ReplacementFile::Failure::None) {
        return false;
    }
    int error = 0;
    return writeAll(fd_, data, length, error) || fail(ReplacementFile::Failure::Write, error);
}

bool ImageOutput::commit() {
    if (fd_ < 0) {
        return file_.commit();
    }
    if (failure_ != ReplacementFile::Failure::None) {
        return false;
    }
    // A pipe has no disk to wait for; a file the descriptor was redirected to has.
    if (durability_ == Durability::Synced && regular_ && fsync(fd_) != 0) {
        return fail(ReplacementFile::Failure::Sync, errno);
    }
    return true;
}

bool toImageOutput(void* output, const std::uint8_t* bytes, std::int32_t length) {
    // output must point to an ImageOutput, and length must not be negative: the cast would make it
    // a huge size.
    return static_cast<ImageOutput*>(output)->write(bytes, static_cast<std::size_t>(length));
}

}  // namespace pralk
