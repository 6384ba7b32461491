// SPDX-License-Identifier: MIT
#include "engine/cut_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/plan.h"
#include "engine/run_notes.h"
#include "engine/run_read.h"

namespace pralk {

// Reads the run of each planned file into one shared buffer and replaces the file of that name
// with it, reporting problems on standard error. cutPlan wraps the global image as a set of one
// dump, cutDumps walks the plan over a set, and cutFile reads, judges and writes a single file.
// The buffer, the run record and the note text are static and reused for each file, so cuts cannot
// overlap or nest. Messages go through reportError, which flushes standard output first, so
// progress and error lines keep their order.
d88::D88Image image;
std::uint8_t transferBuffer[kTransferBufferSize];

static_assert(largestRun() <= kTransferBufferSize, "every run of the plan fits the transfer buffer");

namespace {

// The errno of the first write of stdout that failed; the stream drops what it
// could not write, so a later flush may well succeed.
int firstStdoutError = 0;

}  // namespace

// The first failure sticks: once an error is recorded, each later call returns false with that
// same errno, even if its own flush succeeds.
bool flushStandardOutput(int& error) {
    // A write the stream made on its own, when its buffer filled, leaves the
    // error mark.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && firstStdoutError == 0) {
        // A recorded 0 would read as success, so EIO stands in when errno holds nothing.
        firstStdoutError = errno != 0 ? errno : EIO;
    }
    error = firstStdoutError;
    return firstStdoutError == 0;
}

// The flush result is dropped here but not lost, since firstStdoutError keeps it for the next
// caller of flushStandardOutput.
void reportError(const char* format, ...) {
    int ignored = 0;
    flushStandardOutput(ignored);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

namespace {

bool writeFile(const FileId* keep, std::int32_t keepCount, const char* name, const std::uint8_t* data,
               std::int32_t length, Durability durability) {
    ReplacementFile file;
    // The steps short-circuit, so commit is reached only after begin and write succeed, and
    // failure() then tells which step stopped.
    if (file.begin(name, keep, keepCount, durability) && file.write(data, static_cast<std::size_t>(length)) &&
        file.commit()) {
        return true;
    }
    const char* reason = std::strerror(file.error());
    switch (file.failure()) {
        case ReplacementFile::Failure::Keep:
            reportError(file.error() == 0 ? "pralk: not replacing %s: it is the image being cut\n"
                                          : "pralk: not replacing %s: it is one of the images being cut\n",
                        name);
            break;
        case ReplacementFile::Failure::Create:
            reportError("pralk: cannot create %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Sync:
            reportError("pralk: cannot sync %s: %s\n", name, reason);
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

RunRead run;
char note[kRunNoteSize];

}  // namespace

void warnIfStale(const char* name) {
    // Whatever holds the name (a file, a link, a folder) was there before this run.
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as holding the name too.
    if (lstat(name, &st) == 0) {
        reportError("pralk: %s: not on this disk; the %s already here is left as it was and is not from this image\n",
                    name, name);
    }
}

CutResult cutFile(const DumpSet& dumps, const FileId* keep, const PlanFile& f, bool salvage, Durability durability) {
    // Error counts are taken before the read, so that only a failure during this run is blamed on
    // it.
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    // The run is read from its sector start: with skip 128 and length 1000, 1128 bytes are wanted
    // and the file begins at offset 128 of the buffer.
    const std::int32_t wanted = f.skip + f.length;
    // What the run does not fill must be zero, not what an earlier cut left.
    readRun(dumps, f, salvage, transferBuffer, run);
    // A run cut short by a failing file is no missing sector: what it gave is not the disk's.
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    // This test comes before the empty-run test; otherwise a failing read that gave nothing would
    // pass as NothingRead, which cutDumps does not count as a failure.
    if (failed != kNoDump) {
        reportError("pralk: cannot read %s: %s; %s is not written\n", dumps.path(failed),
                    std::strerror(dumps.dump(failed).ioErrors().lastErrno), f.name);
        return CutResult::ReadFailed;
    }
    if (salvage ? run.held == 0 : run.got == 0) {
        return CutResult::NothingRead;
    }
    std::printf("cutting ... %s\n", f.name);
    if (!salvage && run.got < wanted) {
        reportError("pralk: %s: only %d of its %d bytes could be read\n", f.name,
                    static_cast<int>(fileBytesRead(run.got, f.skip)), static_cast<int>(f.length));
    }
    if (salvage) {
        describeHoles(f, run, note);
        if (note[0] != '\0') {
            reportError("pralk: %s: holes, written as zeros: %s\n", f.name, note);
        }
    }
    // Reuses the note buffer, so the holes must have been reported by now.
    describeUnsure(f, run, dumps.count() > 1, note);
    if (note[0] != '\0') {
        reportError("pralk: %s: unsure: %s\n", f.name, note);
    }
    return writeFile(keep, dumps.count(), f.name, transferBuffer + f.skip, f.length, durability)
               ? CutResult::Written
               : CutResult::WriteFailed;
}

// `keep` needs one entry for each dump, as dumps.count() is passed on as its length.
bool cutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, Durability durability) {
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        dumps.dump(k).setSectorRange(kFirstSector, kLastSector);
    }
    const auto ok = [](CutResult result) { return result == CutResult::Written || result == CutResult::NothingRead; };
    bool allWritten = true;
    for (const PlanFile& f : kPlan.files) {
        const CutResult result = cutFile(dumps, keep, f, salvage, durability);
        if (result == CutResult::NothingRead) {
            warnIfStale(f.name);
        }
        // The cut has already run when its result is folded in, so one failure does not stop the
        // files after it.
        allWritten &= ok(result);
    }
    return allWritten;
}

bool cutPlan(const ImageInput& input, Durability durability) {
    DumpSet dumps;
    dumps.add(image, input.path);
    return cutDumps(dumps, &input.file, false, durability);
}

}  // namespace pralk
