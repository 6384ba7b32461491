// SPDX-License-Identifier: MIT
// The open image file: a standard C stream read by absolute position through a
// fixed read window, so that the many small header reads of a track walk cost no
// system call while they stay inside the window.
#ifndef D88_IMAGE_FILE_H
#define D88_IMAGE_FILE_H

#include <cstdint>
#include <cstdio>

#include "d88/export.h"

namespace d88 {

// Failed reads and seeks on an open file (not its end, which is no error): how
// many since it was opened, and the errno of the last one.
struct IoErrors {
    std::int32_t count = 0;
    int lastErrno = 0;
};

// Exported because D88Image holds one: its inline destructor calls ~ImageFile.
class D88_EXPORT ImageFile {
public:
    // Large enough for several whole tracks of 16 x 256-byte sectors.
    static constexpr std::int32_t kWindowSize = 32 * 1024;
    // How far past the stream's place a fill reads on instead of seeking: more
    // than the data of a 256-byte record, which a walk skips past the window's end.
    static constexpr std::int32_t kReadOnLimit = 512;

    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Closes any open file first; false when the path cannot be opened for reading.
    bool open(const char* path);
    // Closes any open file first and reads from descriptor fd, which it then owns
    // (closed even when this fails); false when no stream can be made on it.
    bool adopt(int fd);
    // As adopt, on a stream the caller has opened for reading, which it then owns,
    // buffered as the caller set it: one over memory (fmemopen), say, for a file
    // made in memory and read at once.
    bool adoptStream(std::FILE* stream);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Copies up to `length` bytes from file offset `pos` into `dest` and returns how
    // many arrived: fewer at the end of the file, 0 for a position the file cannot
    // reach (negative, or past what a seek can address) or a failed seek.
    std::int32_t readAt(std::int64_t pos, std::uint8_t* dest, std::int32_t length);

    IoErrors errors() const { return errors_; }
    // The open file's size in bytes, as the file system tells it now (a stream
    // over memory: as it tells its end); -1 when no file is open or it cannot be
    // told (a device, which fstat gives size 0).
    std::int64_t size() const;

private:
    // Sets up a stream just opened; false when there is none.
    bool startReading();
    bool seekTo(std::int64_t pos);
    bool fillWindow(std::int64_t pos, std::int32_t length);
    // Counts the failure that errno describes.
    void noteError();
    // Counts a read error of the stream, if any; false when there was one.
    bool checkStream();

    std::FILE* file_ = nullptr;
    std::int64_t filePos_ = -1;  // where the stream stands; -1 when unknown
    std::int64_t windowStart_ = 0;
    std::int32_t windowLength_ = 0;
    bool windowReachesEnd_ = false;  // the window's last fill stopped at the end of the file
    IoErrors errors_;
    std::uint8_t window_[kWindowSize] = {};
};

}  // namespace d88

#endif
