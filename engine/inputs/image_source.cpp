// SPDX-License-Identifier: MIT
#include "engine/inputs/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pralk {

namespace {

// Opens an image operand, selects a disk in it and records what went wrong as a problem code that
// reportImageProblem later turns into a message. openImage lets openOperand open a file directly
// or copy a stream into a temporary file, then selects the disk and judges it, stopping at the
// first step that fails. For a merge, judgeDumpsTogether runs after the dumps were opened one by
// one and can overturn a refusal. This buffer is static and shared by all stream copies, so two
// copies must not run at once.
std::uint8_t copyBuffer[64 * 1024];

}  // namespace

// Asks for a file that never has a name, and falls back to mkstemp plus unlink only where the file
// system lacks that feature. Other errors, such as a missing directory, are returned at once with
// errno intact.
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
    // snprintf returns the length it needed without the terminator, so a result equal to the
    // buffer size already means a cut path, which would have lost part of the XXXXXX that mkstemp
    // requires.
    if (std::snprintf(path, sizeof path, "%s/pralk-XXXXXX", dir) >= static_cast<int>(sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int named = mkstemp(path);
    if (named >= 0) {
        // The open descriptor keeps the data alive after the name is gone, so nothing is left
        // behind even if the process is killed later.
        unlink(path);
    }
    return named;
}

namespace {

// Loops because write may take only part of the data: if 4096 of 65536 bytes go out, the next pass
// offers the remaining 61440. On failure errno is that of the last write.
bool writeAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the stream `in` whole into a temporary file; its descriptor, or -1 with
// the problem in `out`. Closes `in`.
int takeInStream(int in, OpenedImage& out) {
    const int kept = makeTemporaryFile();
    // The error is saved before close, which may change errno.
    if (kept < 0) {
        out.problem = ImageProblem::CannotKeep;
        out.error = errno;
        close(in);
        return -1;
    }
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = read(in, copyBuffer, sizeof copyBuffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.problem = ImageProblem::CannotRead;
            out.error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        total += n;
        // Checked before the block is written, so the temporary file never grows past the limit: a
        // stream of exactly 128 MiB passes, and one byte more is refused.
        if (total > kMaxStreamBytes) {
            out.problem = ImageProblem::TooLarge;
            break;
        }
        if (!writeAll(kept, copyBuffer, static_cast<std::size_t>(n))) {
            out.problem = ImageProblem::CannotKeep;
            // A write that returns 0 need not set errno, so EIO stands in when there is no code to
            // report.
            out.error = errno != 0 ? errno : EIO;
            break;
        }
    }
    close(in);
    if (out.problem != ImageProblem::None) {
        close(kept);
        return -1;
    }
    return kept;
}

bool readsByPosition(const struct stat& st) {
    // A folder goes on as a file, whose read then fails and says why.
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode);
}

// Opens the operand into `image`: a path that can be read by position directly,
// anything else taken in first. False with the problem in `out`.
bool openOperand(d88::D88Image& image, const char* operand, OpenedImage& out) {
    const bool standardInput = std::strcmp(operand, kStandardInput) == 0;
    struct stat st {};
    // What stat cannot see, open says better.
    if (!standardInput && stat(operand, &st) == 0 && readsByPosition(st)) {
        out.file = FileId{true, st.st_dev, st.st_ino};
        // Cleared so that a failure that sets no errno is not reported with the code of some
        // earlier call.
        errno = 0;
        if (image.open(operand)) {
            return true;
        }
        out.problem = ImageProblem::CannotOpen;
        out.error = errno;
        return false;
    }
    // Standard input is duplicated so that closing this descriptor leaves descriptor 0 open.
    const int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(operand, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        out.problem = ImageProblem::CannotOpen;
        out.error = errno;
        if (fd >= 0) {
            close(fd);
        }
        image.open(nullptr);
        return false;
    }
    // Taken before any copying, so the identity is that of the operand and not of the temporary
    // file that replaces it.
    out.file = FileId{true, st.st_dev, st.st_ino};
    // Standard input redirected from a file is read in place; only a real stream is copied, and
    // takeInStream then closes fd itself.
    const int readable = readsByPosition(st) ? fd : takeInStream(fd, out);
    if (readable < 0) {
        image.open(nullptr);
        return false;
    }
    if (!image.openDescriptor(readable)) {
        out.problem = ImageProblem::CannotOpen;
        out.error = errno;
        return false;
    }
    return true;
}

}  // namespace

OpenedImage openImage(d88::D88Image& image, const char* operand, std::int32_t disk, RescueRule rule) {
    OpenedImage out;
    out.name = std::strcmp(operand, kStandardInput) == 0 ? kStandardInputName : operand;
    if (!openOperand(image, operand, out)) {
        return out;
    }
    if (!image.selectDisk(disk)) {
        // A file that fails to read is not a file without a disk. A disk the scan
        // found fails to select only when its header no longer reads in full.
        if (image.ioErrors().count != 0) {
            out.problem = ImageProblem::CannotRead;
            // With two disks in the image, asking for disk 1 ends here as NoHeader, because the
            // scan did find it, while asking for disk 2 gives NoSuchDisk.
            out.error = image.ioErrors().lastErrno;
        } else if (image.diskCount() == 0 || disk < image.diskCount()) {
            out.problem = ImageProblem::NoHeader;
        } else {
            out.problem = ImageProblem::NoSuchDisk;
        }
        return out;
    }
    judgeSelectedDisk(image, rule, out);
    return out;
}

void judgeSelectedDisk(d88::D88Image& image, RescueRule rule, OpenedImage& out) {
    out.reason = notD88Reason(image, rule);
    // Read errors come before the reason, since a verdict reached on data that failed to read
    // proves nothing. When neither applies, the problem in out stays as the caller set it.
    if (image.ioErrors().count != 0) {
        out.problem = ImageProblem::CannotRead;
        out.error = image.ioErrors().lastErrno;
    } else if (out.reason != nullptr) {
        out.problem = ImageProblem::NotD88;
    }
}

OpenedImage judgeDumpsTogether(const DumpSet& dumps, const OpenedImage& refused, RescueRule rule) {
    if (refused.problem == ImageProblem::None) {
        return refused;
    }
    // The error counts are compared before and after, so only a read that fails during this
    // judging counts, not one from when the dumps were opened.
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    const bool gives = dumpsGiveAFile(dumps, rule);
    // A read that fails while judging is said, never "not a D88 image".
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    // Tested ahead of the result: even when the dumps give a file, a failed read is what gets
    // returned, under the name of the dump it happened in.
    if (failed != kNoDump) {
        OpenedImage out;
        out.name = dumps.path(failed);
        out.problem = ImageProblem::CannotRead;
        out.error = dumps.dump(failed).ioErrors().lastErrno;
        return out;
    }
    return gives ? OpenedImage{} : refused;
}

void reportImageProblem(const char* program, const OpenedImage& opened, const d88::D88Image& into, std::int32_t disk) {
    const char* name = opened.name;
    const char* reason = std::strerror(opened.error);
    switch (opened.problem) {
        case ImageProblem::None:
            break;
        case ImageProblem::CannotOpen:
            std::fprintf(stderr, "%s: cannot open %s: %s\n", program, name, reason);
            break;
        case ImageProblem::CannotRead:
            std::fprintf(stderr, "%s: cannot read %s: %s\n", program, name, reason);
            break;
        case ImageProblem::CannotKeep:
            std::fprintf(stderr, "%s: cannot read %s into a temporary file: %s\n", program, name, reason);
            break;
        case ImageProblem::TooLarge:
            std::fprintf(stderr, "%s: %s: more than %d MiB; no D88 image is that large\n", program, name,
                         kMaxStreamMiB);
            break;
        case ImageProblem::NoHeader:
            std::fprintf(stderr, "%s: %s: no complete D88 disk header in the file\n", program, name);
            break;
        case ImageProblem::NoSuchDisk:
            // openImage reports an image with no disks as NoHeader, so the count here is at least
            // 1. Three disks print as "0 to 2", and a single one has its own wording to avoid "0
            // to 0".
            if (into.diskCount() == 1) {
                std::fprintf(stderr, "%s: %s: no disk %d; the image holds only disk 0\n", program, name,
                             static_cast<int>(disk));
            } else {
                std::fprintf(stderr, "%s: %s: no disk %d; the image holds disks 0 to %d\n", program, name,
                             static_cast<int>(disk), static_cast<int>(into.diskCount()) - 1);
            }
            break;
        case ImageProblem::NotD88:
            std::fprintf(stderr, "%s: %s: not a D88 image (%s)\n", program, name, opened.reason);
            break;
    }
}

}  // namespace pralk
