// SPDX-License-Identifier: MIT
#include "engine/cut/cut_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/cut/cut_log.h"
#include "engine/cut/run_notes.h"
#include "engine/cut/skip_note.h"
#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"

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
    // The cut's log first: its lines come before anything the stream holds.
    int logError = 0;
    if (!flushCutLog(logError) && firstStdoutError == 0) {
        firstStdoutError = logError;
    }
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

bool writeFile(const FileId* keep, std::int32_t keepCount, const char* name, const std::uint8_t* data,
               std::int32_t length, Durability durability) {
    ReplacementFile file;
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
        case ReplacementFile::Failure::Create: {
            // A name that holds something already is one that cannot be replaced.
            struct stat st {};
            reportError(lstat(name, &st) == 0 ? "pralk: cannot replace %s: %s\n" : "pralk: cannot create %s: %s\n",
                        name, reason);
            break;
        }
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

namespace {

// Says why file `f`, whose run delivered nothing, is not written: where its run
// begins and what is wrong there, what would recover it, and whether a file of
// its name from elsewhere stays.
void reportSkip(const DumpSet& dumps, const PlanFile& f, bool salvage) {
    char why[kSkipNoteSize];
    std::int32_t recoverable = 0;
    describeSkip(dumps, f, run, salvage, transferBuffer, recoverable, why);
    char recover[96] = "";
    if (recoverable > 0) {
        std::snprintf(recover, sizeof recover, "; --salvage recovers %d of its %d bytes", static_cast<int>(recoverable),
                      static_cast<int>(f.length));
    }
    // Whatever holds the name (a file, a link, a folder) was there before this run;
    // one a salvage of this disk made may well be from it.
    char stale[96] = "";
    struct stat st {};
    if (lstat(f.name, &st) == 0) {
        std::snprintf(stale, sizeof stale, "; the %s already here is left as it was%s", f.name,
                      recoverable > 0 ? "" : " and is not from this disk");
    }
    reportError("pralk: %s: not written: %s%s%s\n", f.name, why, recover, stale);
}

}  // namespace

CutResult cutFile(const DumpSet& dumps, const FileId* keep, const PlanFile& f, bool salvage, Durability durability) {
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    const std::int32_t wanted = f.skip + f.length;
    // What the run does not fill must be zero, not what an earlier cut left.
    readRun(dumps, f, salvage, transferBuffer, run);
    // A run cut short by a failing file is no missing sector: what it gave is not the disk's.
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        reportError("pralk: cannot read %s: %s; %s is not written\n", dumps.path(failed),
                    std::strerror(dumps.dump(failed).ioErrors().lastErrno), f.name);
        return CutResult::ReadFailed;
    }
    if (salvage ? run.held == 0 : run.got == 0) {
        return CutResult::NothingRead;
    }
    logCutting(f.name);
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
    describeUnsure(f, run, dumps, note);
    if (note[0] != '\0') {
        reportError("pralk: %s: unsure: %s\n", f.name, note);
    }
    return writeFile(keep, dumps.count(), f.name, transferBuffer + f.skip, f.length, durability)
               ? CutResult::Written
               : CutResult::WriteFailed;
}

bool cutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, Durability durability) {
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        dumps.dump(k).setSectorRange(kFirstSector, kLastSector);
    }
    const auto ok = [](CutResult result) { return result == CutResult::Written || result == CutResult::NothingRead; };
    bool allWritten = true;
    std::int32_t written = 0;
    for (const PlanFile& f : kPlan.files) {
        const CutResult result = cutFile(dumps, keep, f, salvage, durability);
        if (result == CutResult::NothingRead) {
            reportSkip(dumps, f, salvage);
        }
        written += result == CutResult::Written ? 1 : 0;
        allWritten &= ok(result);
    }
    if (written == 0) {
        reportError("pralk: %s: no file written%s\n", dumps.path(0),
                    noTrackInAnyDump(dumps) ? (dumps.count() > 1 ? ": no dump lists a track, as an unformatted disk"
                                                                 : ": the disk lists no track, as an unformatted disk")
                                            : "");
    }
    // The log leaves with the cut, for a front end that flushes nothing itself;
    // a failure is kept for the run's last flush to report.
    int ignored = 0;
    flushStandardOutput(ignored);
    return allWritten;
}

bool cutPlan(const ImageInput& input, Durability durability) {
    DumpSet dumps;
    dumps.add(image, input.path);
    return cutDumps(dumps, &input.file, false, durability);
}

}  // namespace pralk
