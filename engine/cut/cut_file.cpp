// SPDX-License-Identifier: MIT
#include "engine/cut/cut_file.h"

#include <sys/stat.h>

#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"

namespace pralk {

namespace {

bool writeFile(const FileId* keep, std::int32_t keepCount, const char* name, const std::uint8_t* data,
               std::int32_t length, Durability durability, ReplacementFailure& failure) {
    ReplacementFile file;
    if (file.begin(name, keep, keepCount, durability) && file.write(data, static_cast<std::size_t>(length)) &&
        file.commit()) {
        return true;
    }
    failure = replacementFailureOf(file, name);
    return false;
}

// Why file `f`, whose run delivered nothing, is not written: where its run begins
// and what is wrong there, what would recover it, and whether a file of its name
// from elsewhere stays.
void noteSkip(const DumpSet& dumps, const PlanFile& f, bool salvage, CutMemory& memory) {
    FileOutcome& out = memory.outcome;
    judgeSkip(dumps, f, memory.run, salvage, memory.transfer, memory.scratchRun, out.skipped, out.recoverable);
    // Whatever holds the name (a file, a link, a folder) was there before this run;
    // one a salvage of this disk made may well be from it.
    struct stat st {};
    out.nameTaken = lstat(f.name, &st) == 0;
    out.takenMayBeFromDisk = out.nameTaken && out.recoverable > 0;
}

void tell(const CutListener& listener, const FileOutcome& outcome, CutStage stage) {
    if (listener.tell != nullptr) {
        listener.tell(listener.context, outcome, stage);
    }
}

}  // namespace

CutResult cutFile(const DumpSet& dumps, const FileId* keep, const PlanFile& f, bool salvage, CutMemory& memory,
                  const CutListener& listener, Durability durability) {
    FileOutcome& out = memory.outcome;
    out = FileOutcome{};
    out.file = &f;
    out.index = static_cast<std::int32_t>(&f - kPlan.files);
    RunRead& run = memory.run;
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    const std::int32_t wanted = f.skip + f.length;
    // What the run does not fill must be zero, not what an earlier cut left.
    readRun(dumps, f, salvage, memory.transfer, run);
    // A run cut short by a failing file is no missing sector: what it gave is not the disk's.
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        out.result = CutResult::ReadFailed;
        out.failedDump = failed;
        out.failedPath = dumps.path(failed);
        out.readError = dumps.dump(failed).ioErrors().lastErrno;
        return out.result;
    }
    if (salvage ? run.held == 0 : run.got == 0) {
        noteSkip(dumps, f, salvage, memory);
        return out.result;
    }
    if (!salvage && run.got < wanted) {
        out.cutShort = true;
        out.bytesRead = fileBytesRead(run.got, f.skip);
    }
    out.run = &run;
    out.dumps = &dumps;
    out.salvage = salvage;
    tell(listener, out, CutStage::Writing);
    out.result =
        writeFile(keep, dumps.count(), f.name, memory.transfer + f.skip, f.length, durability, out.writeFailure)
            ? CutResult::Written
            : CutResult::WriteFailed;
    return out.result;
}

CutRun cutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, CutMemory& memory, const CutListener& listener,
                Durability durability) {
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        dumps.dump(k).setSectorRange(kFirstSector, kLastSector);
    }
    CutRun out;
    out.dumpCount = dumps.count();
    out.firstPath = dumps.path(0);
    for (const PlanFile& f : kPlan.files) {
        const CutResult result = cutFile(dumps, keep, f, salvage, memory, listener, durability);
        tell(listener, memory.outcome, CutStage::Done);
        out.written += result == CutResult::Written ? 1 : 0;
        out.allWritten &= result == CutResult::Written || result == CutResult::NothingRead;
    }
    out.noTrackListed = out.written == 0 && noTrackInAnyDump(dumps);
    return out;
}

CutRun cutPlan(d88::D88Image& image, const ImageInput& input, CutMemory& memory, const CutListener& listener,
               Durability durability) {
    DumpSet dumps;
    dumps.add(image, input.path);
    return cutDumps(dumps, &input.file, false, memory, listener, durability);
}

}  // namespace pralk
