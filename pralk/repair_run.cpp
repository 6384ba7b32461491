// SPDX-License-Identifier: MIT
#include "pralk/repair_run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/writers/repair.h"
#include "pralk/console.h"
#include "pralk/repair_note.h"

namespace pralk {

namespace {

// The image's bytes on their way to the replacement file, in writes of this size.
constexpr std::int32_t kSinkBufferSize = 64 * 1024;

struct FileSink {
    ReplacementFile* file;
    std::int32_t used;
    std::uint8_t buffer[kSinkBufferSize];
};

bool flushSink(FileSink& s) {
    const bool ok = s.used == 0 || s.file->write(s.buffer, static_cast<std::size_t>(s.used));
    s.used = 0;
    return ok;
}

bool putBytes(void* context, const std::uint8_t* data, std::int32_t length) {
    FileSink& s = *static_cast<FileSink*>(context);
    while (length > 0) {
        if (s.used == kSinkBufferSize && !flushSink(s)) {
            return false;
        }
        const std::int32_t room = kSinkBufferSize - s.used;
        const std::int32_t part = length < room ? length : room;
        std::memcpy(s.buffer + s.used, data, static_cast<std::size_t>(part));
        s.used += part;
        data += part;
        length -= part;
    }
    return true;
}

void reportReplaceFailure(const ReplacementFile& file, const char* name) {
    const char* reason = std::strerror(file.error());
    switch (file.failure()) {
        case ReplacementFile::Failure::Keep:
            reportError("pralk: not writing %s: it is one of the dumps being repaired\n", name);
            break;
        case ReplacementFile::Failure::Create:
            reportError("pralk: cannot create %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Replace:
            reportError("pralk: cannot replace %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Sync:
            reportError("pralk: cannot sync %s: %s\n", name, reason);
            break;
        case ReplacementFile::Failure::Write:
        case ReplacementFile::Failure::None:
            reportError("pralk: cannot write %s: %s\n", name, reason);
            break;
    }
}

std::string accountPrefix(const char* name) { return std::string("pralk: ") + name + ": "; }

}  // namespace

bool runRepair(const DumpSet& dumps, const FileId* keep, const Options& options) {
    const char* name = options.repairTo;
    RepairResult result;
    // OUT may not be a dump, not even through a link, which the replacement would
    // replace rather than follow: a run that names a dump as OUT has it wrong.
    // The check, which writes nothing, answers for the run that would.
    if (fileAmong(name, keep, dumps.count()) >= 0) {
        reportError("pralk: not writing %s: it is one of the dumps being repaired\n", name);
        return false;
    }
    if (options.check) {
        if (!repairDisk(dumps, nullptr, nullptr, result)) {
            reportRepairFailure(result, dumps, name);
            return false;
        }
        reportError("%s", repairAccount(result, accountPrefix(name).c_str()).c_str());
        return result.totals.allClean();
    }
    ReplacementFile file;
    if (!file.begin(name, keep, dumps.count(), options.durability)) {
        reportReplaceFailure(file, name);
        return false;
    }
    // Static, so that its buffer is in no stack frame; made zero, not at start up.
    static FileSink sinkState;
    sinkState.file = &file;
    sinkState.used = 0;
    const bool built = repairDisk(dumps, putBytes, &sinkState, result);
    if (!built && result.failure != RepairResult::Failure::Sink) {
        reportRepairFailure(result, dumps, name);
        return false;
    }
    if (!built || !flushSink(sinkState) || !file.commit()) {
        reportReplaceFailure(file, name);
        return false;
    }
    std::printf("writing ... %s\n", name);
    reportError("%s", repairAccount(result, accountPrefix(name).c_str()).c_str());
    return true;
}

}  // namespace pralk
