// SPDX-License-Identifier: MIT
#include "pralk/repair_run.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/render/repair_account.h"
#include "engine/render/repair_json.h"
#include "engine/render/replacement_failure.h"
#include "engine/writers/repair.h"
#include "pralk/console.h"
#include "pralk/image_output.h"
#include "pralk/repair_note.h"

namespace pralk {

namespace {

// The image's bytes on their way to the replacement file, in writes of this size.
constexpr std::int32_t kSinkBufferSize = 64 * 1024;

struct FileSink {
    ImageOutput* file;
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

// The failed replacement's line, in the words every writer uses.
void reportReplaceFailure(const ReplacementFailure& f, const char* name) {
    char line[4096 + 256];
    describeReplacementFailure(line, sizeof line, "pralk", name, f, "one of the dumps being repaired");
    reportError("%s", line);
}

// OUT's name says the format: IMD where it ends in .imd, in any case.
bool namesImd(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".imd") == 0;
}

// The IMD comment names this tool and the dumps; the time is SOURCE_DATE_EPOCH's
// where it is set, for a reproducible image.
ImdOutput imdOutput(const DumpSet& dumps, std::string& comment) {
    comment = "Repaired by pralk from";
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        comment += std::string(k == 0 ? " " : ", ") + dumps.path(k);
    }
    comment += "\r\n";
    ImdOutput out;
    out.comment = comment.c_str();
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    out.time = epoch != nullptr && *epoch != '\0' ? std::strtoll(epoch, nullptr, 10) : std::time(nullptr);
    return out;
}

// The account names OUT as messages do: "standard output" for "-".
std::string accountPrefix(const char* name) { return std::string("pralk: ") + outputName(name) + ": "; }

}  // namespace

bool runRepair(const DumpSet& dumps, const FileId* keep, const Options& options) {
    const char* name = options.repairTo;
    // Without -d, every disk any dump holds; with it, that disk alone.
    const bool everyDisk = !options.diskGiven;
    ImageRepair result;
    std::string comment;
    const ImdOutput imd = imdOutput(dumps, comment);
    const ImdOutput* format = namesImd(name) ? &imd : nullptr;
    // OUT may not be a dump, not even through a link, which the replacement would
    // replace rather than follow: a run that names a dump as OUT has it wrong.
    // The check, which writes nothing, answers for the run that would.
    if (outputAmong(name, keep, dumps.count()) >= 0) {
        ReplacementFailure kept;
        kept.failure = ReplacementFile::Failure::Keep;
        reportReplaceFailure(kept, name);
        return false;
    }
    if (options.check) {
        const bool built = repairImage(dumps, everyDisk, nullptr, nullptr, result, format);
        reportError("%s", repairDiskCountNote(result, dumps, kProgram).c_str());
        if (!built) {
            reportRepairFailure(result.disks.back(), dumps, name);
        }
        if (options.json) {
            std::fputs(repairJson(result, dumps, name, format != nullptr).c_str(), stdout);
        } else if (built) {
            reportError("%s", repairAccount(result, dumps, accountPrefix(name).c_str()).c_str());
        }
        return built && result.allClean();
    }
    ImageOutput file;
    if (!beginOutput(file, name, keep, dumps.count(), options.durability)) {
        reportReplaceFailure(failureOf(file, name), name);
        return false;
    }
    // Static, so that its buffer is in no stack frame; made zero, not at start up.
    static FileSink sinkState;
    sinkState.file = &file;
    sinkState.used = 0;
    const bool built = repairImage(dumps, everyDisk, putBytes, &sinkState, result, format);
    reportError("%s", repairDiskCountNote(result, dumps, kProgram).c_str());
    if (!built && result.disks.back().failure != RepairResult::Failure::Sink) {
        reportRepairFailure(result.disks.back(), dumps, name);
        return false;
    }
    if (!built || !flushSink(sinkState) || !file.commit()) {
        reportReplaceFailure(failureOf(file, name), name);
        return false;
    }
    std::fprintf(progressStream(name), "writing ... %s\n", outputName(name));
    reportError("%s", repairAccount(result, dumps, accountPrefix(name).c_str()).c_str());
    return true;
}

}  // namespace pralk
