/*
 * Cuts the planned files out of the shared image into the current directory. cutPlan walks the
 * plan, cutFile reads one run of sectors into the shared transfer buffer, and writeFile stores the
 * wanted part. The image must be open before cutPlan runs.
 */
#include "tool/cut_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tool/plan.h"

namespace pralk {

d88::D88Image image;
std::uint8_t transferBuffer[kTransferBufferSize];

// The largest run is PCMDAT's, 0 + 0x4400 = 17408 bytes; cutFile relies on this bound when it
// fills the buffer.
static_assert(largestRun() <= kTransferBufferSize, "every run of the plan fits the transfer buffer");

void reportError(const char* format, ...) {
    // Standard output may be buffered; without the flush a message could land ahead of progress
    // lines printed before it.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

namespace {

bool writeFile(const char* name, const std::uint8_t* data, std::int32_t length) {
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        reportError("pralk: cannot create %s: %s\n", name, std::strerror(errno));
        return false;
    }
    // One write system call for the whole file, and its failure is seen here.
    std::setvbuf(out, nullptr, _IONBF, 0);
    const auto size = static_cast<std::size_t>(length);
    const bool written = std::fwrite(data, 1, size, out) == size;
    // fclose may change errno, so the cause of a failed write is kept first.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        reportError("pralk: cannot write %s: %s\n", name, std::strerror(written ? errno : writeErrno));
        return false;
    }
    return true;
}

}  // namespace

CutResult cutFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                  std::int32_t skip, std::int32_t length) {
    const std::int32_t wanted = skip + length;
    // What the run does not fill must be zero, not what an earlier cut left.
    std::memset(transferBuffer, 0, static_cast<std::size_t>(wanted));
    const std::int32_t got = image.readSectors(track, c, h, r, n, transferBuffer, wanted);
    // With nothing read no file is created, and an older one of that name stays as it was.
    if (got == 0) {
        return CutResult::NothingRead;
    }
    std::printf("cutting ... %s\n", name);
    if (got < wanted) {
        reportError("pralk: %s: only %d of its %d bytes could be read\n", name,
                    static_cast<int>(fileBytesRead(got, skip)), static_cast<int>(length));
    }
    return writeFile(name, transferBuffer + skip, length) ? CutResult::Written : CutResult::WriteFailed;
}

bool cutPlan() {
    image.setSectorRange(kFirstSector, kLastSector);
    bool allWritten = true;
    for (const PlanFile& f : kPlan.files) {
        // &= still calls cutFile after a failure, so the remaining files are cut too; NothingRead
        // does not count as a failure.
        allWritten &= cutFile(f.name, f.track, f.c, f.h, f.r, f.n, f.skip, f.length) != CutResult::WriteFailed;
    }
    return allWritten;
}

}  // namespace pralk
