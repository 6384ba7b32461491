// SPDX-License-Identifier: MIT
#include "pralk/put_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88/image_patch.h"
#include "engine/support/safe_file.h"
#include "engine/writers/put.h"
#include "pralk/console.h"
#include "pralk/layout_note.h"
#include "pralk/program_image.h"

namespace pralk {

namespace {

constexpr std::size_t kPathSize = 4096;
// More than the reader's window, so that the copy reads the image directly, and
// as much as a plain copy takes at a time.
constexpr std::int32_t kCopyBufferSize = 128 * 1024;

PutPlan plan;
PutSource sources[kPlanFileCount];
std::uint8_t fileData[kPlanFileCount][largestRun()];
char paths[kPlanFileCount][kPathSize];
std::uint8_t copyBuffer[kCopyBufferSize];

// The image and the files of DIR: never replaced by OUT.
struct KeepList {
    FileId ids[1 + kPlanFileCount];
    const char* names[1 + kPlanFileCount];
    std::int32_t count = 0;
};

// Reads the file at `path` into `dest` (room for limit bytes), as `source`. A
// file that is not there is absent; one longer than `limit` is not read.
void readSource(const char* path, std::uint8_t* dest, std::int32_t limit, PutSource& source, KeepList& keep) {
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

// Whether a file can be made at `path` without making it: not a folder, not a
// file the user may not write, in a folder that takes files.
bool outTakesFile(const char* path, int& error) {
    struct stat st {};
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode) && access(path, W_OK) != 0) {
            error = errno;
            return false;
        }
    }
    char folder[kPathSize];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        const int length = slash == path ? 1 : static_cast<int>(slash - path);
        std::snprintf(folder, sizeof folder, "%.*s", length, path);
    }
    if (access(folder, W_OK | X_OK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Says on stderr why OUT cannot be written; true when it can.
bool outReady(const char* out, const KeepList& keep) {
    if (*out == '\0') {
        reportError("pralk: --put needs the name of the image to write\n");
        return false;
    }
    // Through a link as well: OUT must not stand for a file the put reads.
    const std::int32_t k = fileAmong(out, keep.ids, keep.count);
    if (k == 0) {
        reportError("pralk: not writing %s: it is the image %s\n", out, keep.names[0]);
        return false;
    }
    if (k > 0) {
        reportError("pralk: not writing %s: it is one of the files being put, %s\n", out, keep.names[k]);
        return false;
    }
    int error = 0;
    if (!outTakesFile(out, error)) {
        reportError("pralk: cannot write %s: %s\n", out, std::strerror(error));
        return false;
    }
    return true;
}

// Why a file is refused, without a line end.
void describeRefusal(const FilePut& f, const char* path, char* out, std::size_t size) {
    const SectorAddress& a = f.refusedAt;
    const int track = static_cast<int>(a.track);
    const int r = static_cast<int>(a.r);
    switch (f.refusal) {
        case PutRefusal::None:
            out[0] = '\0';
            break;
        case PutRefusal::Unreadable:
            std::snprintf(out, size, "cannot read %s: %s", path, std::strerror(f.error));
            break;
        case PutRefusal::Empty:
            std::snprintf(out, size, "%s is empty", path);
            break;
        case PutRefusal::TooLong:
            std::snprintf(out, size, "%lld bytes, more than the %d its sectors hold",
                          static_cast<long long>(f.fileLength), static_cast<int>(f.planLength));
            break;
        case PutRefusal::NotAFile:
            std::snprintf(out, size, "%s is not a regular file", path);
            break;
        case PutRefusal::OtherLayout:
            std::snprintf(out, size, "the disk is laid out otherwise than its sectors are read");
            break;
        case PutRefusal::Missing:
            std::snprintf(out, size, "would change track %d sector %d, which is missing", track, r);
            break;
        case PutRefusal::Short:
            std::snprintf(out, size, "would change track %d sector %d, which holds only %d bytes", track, r,
                          static_cast<int>(f.refusedBytes));
            break;
        case PutRefusal::Repeated:
            std::snprintf(out, size, "would change track %d sector %d, whose ID is repeated on its track", track, r);
            break;
        case PutRefusal::NotSectorSize:
            std::snprintf(out, size, "would change track %d sector %d, which holds %d bytes, not %d", track, r,
                          static_cast<int>(f.refusedBytes), static_cast<int>(kSectorSize));
            break;
    }
}

void reportKept(const char* name, const FilePut& f) {
    if (f.keptSectors == 0) {
        return;
    }
    reportError(
        "pralk: %s: %d sector%s after the hole at track %d sector %d %s zeros in the file; the disk's bytes "
        "are kept, from track %d sector %d on (a cut with --salvage gives them)\n",
        name, static_cast<int>(f.keptSectors), f.keptSectors == 1 ? "" : "s", static_cast<int>(f.hole.track),
        static_cast<int>(f.hole.r), f.keptSectors == 1 ? "is" : "are", static_cast<int>(f.firstKept.track),
        static_cast<int>(f.firstKept.r));
}

// The check form's line for one file, on stdout.
void printCheckLine(const char* name, const FilePut& f, const char* path) {
    char reason[kPathSize + 128];
    switch (f.outcome) {
        case PutOutcome::Absent:
            std::printf("%s: no file; its sectors stay as they are\n", name);
            break;
        case PutOutcome::Unchanged:
            std::printf("%s: unchanged\n", name);
            break;
        case PutOutcome::Changes:
            std::printf("%s: would change %d of its %lld bytes in %d sector%s\n", name,
                        static_cast<int>(f.changedBytes), static_cast<long long>(f.fileLength),
                        static_cast<int>(f.changedSectors), f.changedSectors == 1 ? "" : "s");
            break;
        case PutOutcome::Refused:
            describeRefusal(f, path, reason, sizeof reason);
            std::printf("%s: refused: %s\n", name, reason);
            break;
    }
}

bool toReplacement(void* context, const std::uint8_t* bytes, std::int32_t length) {
    return static_cast<ReplacementFile*>(context)->write(bytes, static_cast<std::size_t>(length));
}

// Writes the planned copy to `out`; says on stderr what failed.
bool writeOut(const char* out, const char* imagePath, const KeepList& keep, Durability durability) {
    ReplacementFile file;
    if (!file.begin(out, keep.ids, keep.count, durability)) {
        if (file.failure() == ReplacementFile::Failure::Keep) {
            reportError("pralk: not writing %s: it is %s\n", out, keep.names[file.error()]);
        } else {
            reportError("pralk: cannot write %s: %s\n", out, std::strerror(file.error()));
        }
        return false;
    }
    const d88::PatchResult result =
        d88::writePatchedImage(image, plan.patches, plan.patchCount, copyBuffer, kCopyBufferSize, toReplacement, &file);
    switch (result) {
        case d88::PatchResult::Written:
            break;
        case d88::PatchResult::ReadFailed:
            reportError(
                "pralk: cannot read %s: %s; %s is not written\n", imagePath,
                image.ioErrors().count != 0 ? std::strerror(image.ioErrors().lastErrno) : "it changed while being read",
                out);
            return false;
        case d88::PatchResult::BadPatch:
            reportError("pralk: %s: sector records overlap or changed while being read; %s is not written\n", imagePath,
                        out);
            return false;
        case d88::PatchResult::SinkFailed:
            reportError("pralk: cannot write %s: %s\n", out, std::strerror(file.error()));
            return false;
    }
    if (!file.commit()) {
        const ReplacementFile::Failure failure = file.failure();
        reportError("pralk: cannot %s %s: %s\n",
                    failure == ReplacementFile::Failure::Replace ? "replace"
                    : failure == ReplacementFile::Failure::Sync  ? "sync"
                                                                 : "write",
                    out, std::strerror(file.error()));
        return false;
    }
    return true;
}

}  // namespace

bool runPut(const Options& options, const OpenedImage& opened) {
    const char* dir = options.directory != nullptr ? options.directory : ".";
    struct stat st {};
    int dirError = 0;
    if (stat(dir, &st) != 0 || (S_ISDIR(st.st_mode) && access(dir, R_OK | X_OK) != 0)) {
        dirError = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        dirError = ENOTDIR;
    }
    if (dirError != 0) {
        reportError("pralk: cannot read directory %s: %s\n", dir, std::strerror(dirError));
        return false;
    }
    KeepList keep;
    keep.ids[0] = opened.file;
    keep.names[0] = opened.name;
    keep.count = 1;
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        const PlanFile& f = kPlan.files[k];
        // Files of the current folder are named as the cut names them.
        std::snprintf(paths[k], kPathSize, "%s%s%s", options.directory != nullptr ? dir : "",
                      options.directory != nullptr ? "/" : "", f.name);
        readSource(paths[k], fileData[k], f.length, sources[k], keep);
    }
    const bool outOk = outReady(options.put, keep);
    if (!planPut(image, sources, plan)) {
        reportError("pralk: cannot read %s: %s\n", opened.name, std::strerror(image.ioErrors().lastErrno));
        return false;
    }
    reportLayout(plan.layout, opened.name);
    const bool refused = putRefused(plan);
    const bool proceed = !options.check && !refused && outOk;
    char reason[kPathSize + 128];
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        const char* name = kPlan.files[k].name;
        const FilePut& f = plan.files[k];
        if (options.check) {
            printCheckLine(name, f, paths[k]);
        } else if (f.outcome == PutOutcome::Refused) {
            describeRefusal(f, paths[k], reason, sizeof reason);
            reportError("pralk: %s: refused: %s\n", name, reason);
        } else if (proceed && f.outcome == PutOutcome::Changes) {
            std::printf("putting ... %s\n", name);
        }
        reportKept(name, f);
    }
    if (options.check) {
        return outOk && !refused;
    }
    if (refused) {
        reportError("pralk: %s is not written\n", options.put);
    }
    if (!proceed) {
        return false;
    }
    return writeOut(options.put, opened.name, keep, options.durability);
}

}  // namespace pralk
