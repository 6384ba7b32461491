// SPDX-License-Identifier: MIT
#include "d88/image_file.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace d88 {

ImageFile::~ImageFile() { close(); }

bool ImageFile::open(const char* path) {
    close();
    file_ = std::fopen(path, "rb");
    return startReading();
}

bool ImageFile::adopt(int fd) {
    close();
    file_ = fdopen(fd, "rb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    startReading();
    // The descriptor may stand anywhere; the first read seeks.
    filePos_ = -1;
    return true;
}

bool ImageFile::adoptStream(std::FILE* stream) {
    close();
    file_ = stream;
    // Buffered as the caller made it: a stream over memory read unbuffered
    // would be read a byte at a time.
    filePos_ = -1;
    return file_ != nullptr;
}

bool ImageFile::startReading() {
    if (file_ == nullptr) {
        return false;
    }
    // The window is the stream's buffer; a second one inside the stream would only
    // add a system call for every seek.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    filePos_ = 0;
    return true;
}

void ImageFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    filePos_ = -1;
    windowStart_ = 0;
    windowLength_ = 0;
    windowReachesEnd_ = false;
    errors_ = IoErrors{};
}

std::int64_t ImageFile::size() const {
    if (file_ == nullptr) {
        return -1;
    }
    // A stream over memory has no descriptor: its end is where a seek finds it,
    // and the stream goes back to where the reads left it.
    if (fileno(file_) < 0) {
        const long end = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
        if (filePos_ >= 0 && std::fseek(file_, static_cast<long>(filePos_), SEEK_SET) != 0) {
            return -1;
        }
        return end;
    }
    struct stat status {};
    // A block device's size is 0 to fstat: only a plain file's is known.
    if (fstat(fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

void ImageFile::noteError() {
    ++errors_.count;
    errors_.lastErrno = errno;
}

bool ImageFile::checkStream() {
    if (std::ferror(file_) == 0) {
        return true;
    }
    noteError();
    return false;
}

bool ImageFile::seekTo(std::int64_t pos) {
    if (pos == filePos_) {
        return true;
    }
    // A position past what fseek addresses is not in the file; a failing seek to
    // one it addresses is an error of the file.
    if (pos > LONG_MAX) {
        filePos_ = -1;
        return false;
    }
    if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) {
        noteError();
        filePos_ = -1;
        return false;
    }
    filePos_ = pos;
    return true;
}

bool ImageFile::fillWindow(std::int64_t pos, std::int32_t length) {
    // A position a record or so past where the stream stands is read on to rather
    // than sought: a walk over track after track then costs one system call a window.
    // Only while the bytes asked for still fit the window after the skipped ones.
    const bool readOn =
        filePos_ >= 0 && pos > filePos_ && pos - filePos_ <= kReadOnLimit && pos - filePos_ + length <= kWindowSize;
    const std::int64_t start = readOn ? filePos_ : pos;
    if (!seekTo(start)) {
        return false;
    }
    const std::size_t got = std::fread(window_, 1, kWindowSize, file_);
    windowStart_ = start;
    windowLength_ = static_cast<std::int32_t>(got);
    // After a read error the end of the file is not known; a later read tries again.
    windowReachesEnd_ = got < static_cast<std::size_t>(kWindowSize) && std::feof(file_) != 0;
    filePos_ = checkStream() ? start + windowLength_ : -1;
    std::clearerr(file_);
    return true;
}

std::int32_t ImageFile::readAt(std::int64_t pos, std::uint8_t* dest, std::int32_t length) {
    if (file_ == nullptr || pos < 0 || length <= 0) {
        return 0;
    }
    if (length > kWindowSize) {
        if (!seekTo(pos)) {
            return 0;
        }
        const std::size_t got = std::fread(dest, 1, static_cast<std::size_t>(length), file_);
        filePos_ = checkStream() ? pos + static_cast<std::int64_t>(got) : -1;
        std::clearerr(file_);
        return static_cast<std::int32_t>(got);
    }
    const std::int64_t windowEnd = windowStart_ + windowLength_;
    const bool inWindow = pos >= windowStart_ && (pos + length <= windowEnd || windowReachesEnd_);
    if (!inWindow && !fillWindow(pos, length)) {
        return 0;
    }
    const std::int64_t available = windowStart_ + windowLength_ - pos;
    if (available <= 0) {
        return 0;
    }
    const std::int32_t n = available < length ? static_cast<std::int32_t>(available) : length;
    std::memcpy(dest, window_ + (pos - windowStart_), static_cast<std::size_t>(n));
    return n;
}

}  // namespace d88
