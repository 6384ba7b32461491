#include "engine/cut_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/plan.h"

namespace pralk {

d88::D88Image image;
std::uint8_t transferBuffer[kTransferBufferSize];

static_assert(largestRun() <= kTransferBufferSize, "every run of the plan fits the transfer buffer");

namespace {

// The errno of the first write of stdout that failed; the stream drops what it
// could not write, so a later flush may well succeed.
int firstStdoutError = 0;

}  // namespace

bool flushStandardOutput(int& error) {
    // A write the stream made on its own, when its buffer filled, leaves the
    // error mark.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && firstStdoutError == 0) {
        firstStdoutError = errno != 0 ? errno : EIO;
    }
    error = firstStdoutError;
    return firstStdoutError == 0;
}

void reportError(const char* format, ...) {
    int ignored = 0;
    flushStandardOutput(ignored);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

namespace {

bool writeFile(const ImageInput& input, const char* name, const std::uint8_t* data, std::int32_t length) {
    ReplacementFile file;
    if (file.begin(name, input.file) && file.write(data, static_cast<std::size_t>(length)) && file.commit()) {
        return true;
    }
    const char* reason = std::strerror(file.error());
    switch (file.failure()) {
        case ReplacementFile::Failure::Keep:
            reportError("pralk: not replacing %s: it is the image being cut\n", name);
            break;
        case ReplacementFile::Failure::Create:
            reportError("pralk: cannot create %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Replace:
            reportError("pralk: cannot replace %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Write:
        case ReplacementFile::Failure::None:
            reportError("pralk: cannot write %s: %s\n", name, reason);
            break;
    }
    return false;
}

}  // namespace

void warnIfStale(const char* name) {
    // Whatever holds the name (a file, a link, a folder) was there before this run.
    struct stat st {};
    if (lstat(name, &st) == 0) {
        reportError("pralk: %s: not on this disk; the %s already here is left as it was and is not from this image\n",
                    name, name);
    }
}

CutResult cutFile(const ImageInput& input, const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                  std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t length) {
    const std::int32_t wanted = skip + length;
    // What the run does not fill must be zero, not what an earlier cut left.
    std::memset(transferBuffer, 0, static_cast<std::size_t>(wanted));
    const std::int32_t errorsBefore = image.ioErrors().count;
    const std::int32_t got = image.readSectors(track, c, h, r, n, transferBuffer, wanted);
    // A run cut short by a failing file is no missing sector: what it gave is not the disk's.
    if (image.ioErrors().count != errorsBefore) {
        reportError("pralk: cannot read %s: %s; %s is not written\n", input.path,
                    std::strerror(image.ioErrors().lastErrno), name);
        return CutResult::ReadFailed;
    }
    if (got == 0) {
        return CutResult::NothingRead;
    }
    std::printf("cutting ... %s\n", name);
    if (got < wanted) {
        reportError("pralk: %s: only %d of its %d bytes could be read\n", name,
                    static_cast<int>(fileBytesRead(got, skip)), static_cast<int>(length));
    }
    return writeFile(input, name, transferBuffer + skip, length) ? CutResult::Written : CutResult::WriteFailed;
}

bool cutPlan(const ImageInput& input) {
    image.setSectorRange(kFirstSector, kLastSector);
    const auto ok = [](CutResult result) { return result == CutResult::Written || result == CutResult::NothingRead; };
    bool allWritten = true;
    for (const PlanFile& f : kPlan.files) {
        const CutResult result = cutFile(input, f.name, f.track, f.c, f.h, f.r, f.n, f.skip, f.length);
        if (result == CutResult::NothingRead) {
            warnIfStale(f.name);
        }
        allWritten &= ok(result);
    }
    return allWritten;
}

}  // namespace pralk
