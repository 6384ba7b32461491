// SPDX-License-Identifier: MIT
#include "pralk/put_run.h"

#include <cstdio>
#include <cstring>

#include "engine/inputs/image_format.h"
#include "engine/render/put_json.h"
#include "engine/render/put_lines.h"
#include "engine/writers/put.h"
#include "engine/writers/put_files.h"
#include "engine/writers/put_write.h"
#include "pralk/console.h"
#include "pralk/image_output.h"
#include "pralk/layout_note.h"
#include "pralk/program_image.h"

namespace pralk {

namespace {

// More than the reader's window, so that the copy reads the image directly, and
// as much as a plain copy takes at a time.
constexpr std::int32_t kCopyBufferSize = 128 * 1024;

// Large: kept out of the stack.
PutPlan plan;
PutInputs inputs;
std::uint8_t copyBuffer[kCopyBufferSize];

// The text is passed as an argument to "%s", never as the format, since the file names in it may
// hold a '%'. An empty rendering prints nothing, so callers hand over a result without testing it.
void say(const std::string& lines) {
    if (!lines.empty()) {
        reportError("%s", lines.c_str());
    }
}

}  // namespace

// Loads the files, checks OUT, plans the change in memory and opens OUT only at the end, so every
// refusal comes before a byte is written. A bad OUT is kept in outOk instead of ending the run at
// once, so that the files are still planned and reported.
bool runPut(const Options& options, const OpenedImage& opened) {
    const char* dir = options.directory != nullptr ? options.directory : ".";
    if (!loadPutFiles(options.directory, opened.file, opened.name, inputs)) {
        reportError("pralk: cannot read directory %s: %s\n", dir, std::strerror(inputs.dirError));
        return false;
    }
    PutWriteResult out;
    bool outOk = true;
    // For standard output only one thing is checked here: that it is not one of the files being
    // read, as when it is redirected onto the image. The failure is filled in by hand so that both
    // cases are reported by the same line below.
    if (!isStandardOutput(options.put)) {
        outOk = checkPutOut(options.put, inputs.keep, out);
    } else if (const std::int32_t k = outputAmong(options.put, inputs.keep.ids, inputs.keep.count); k >= 0) {
        out.failure = PutWriteResult::Failure::Out;
        out.out = ReplacementFile::Failure::Keep;
        out.keptIndex = k;
        outOk = false;
    }
    if (!outOk) {
        say(putWriteFailureLine("pralk", outputName(options.put), opened.name, inputs.keep, out));
    }
    const PutJsonRun asked{opened.name, image.selectedDisk(), options.put, dir, &inputs, outOk ? nullptr : &out};
    // A folder with none of the files would give a plain copy: not what was meant.
    if (!inputs.anyPresent()) {
        say(putNoFilesLine("pralk", dir, outputName(options.put)));
        // No plan exists yet, hence the nullptr.
        if (options.json) {
            std::fputs(putJson(asked, image, nullptr).c_str(), stdout);
        }
        return false;
    }
    if (!planPut(image, inputs.sources, plan)) {
        reportError("pralk: cannot read %s: %s\n", opened.name, std::strerror(image.ioErrors().lastErrno));
        return false;
    }
    reportLayout(plan.layout, opened.name);
    const bool refused = putRefused(plan);
    // One refused file stops the whole write: OUT gets all the files or is not made.
    const bool proceed = !options.check && !refused && outOk;
    // JSON ends the run before the lines for each file, so standard output holds nothing else.
    // True here means that OUT was accepted and no file refused.
    if (options.json) {
        std::fputs(putJson(asked, image, &plan).c_str(), stdout);
        return outOk && !refused;
    }
    // One index serves kPlan.files, plan.files and inputs.paths, so the three must keep the same
    // order.
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        const char* name = kPlan.files[k].name;
        const FilePut& f = plan.files[k];
        if (options.check) {
            std::fputs(putCheckLine(name, f, inputs.paths[k]).c_str(), stdout);
            std::fputs(putKeptLines("", name, f).c_str(), stdout);
            continue;
        }
        if (f.outcome == PutOutcome::Refused) {
            // A file whose outcome is neither Refused nor Changes gets no line of its own here,
            // only what putKeptLines may give.
            say(putRefusalLine("pralk", name, f, inputs.paths[k]));
        } else if (proceed && f.outcome == PutOutcome::Changes) {
            std::fprintf(progressStream(options.put), "putting ... %s\n", name);
        }
        say(putKeptLines("pralk: ", name, f));
    }
    if (options.check) {
        return outOk && !refused;
    }
    if (refused) {
        say(putNotWrittenLine("pralk", outputName(options.put), plan, dir));
    }
    // Whatever made proceed false has been reported above, so nothing more is said.
    if (!proceed) {
        return false;
    }
    ImageOutput file;
    // The files to keep are passed again, so that they also guard the opening of OUT, after the
    // planning.
    if (!beginOutput(file, options.put, inputs.keep.ids, inputs.keep.count, options.durability)) {
        outputFailed(options.put, file, out);
        say(putWriteFailureLine("pralk", outputName(options.put), opened.name, inputs.keep, out));
        return false;
    }
    if (!writePut(image, plan, imageOrigin(image), options.put, file, copyBuffer, kCopyBufferSize, out)) {
        say(putWriteFailureLine("pralk", outputName(options.put), opened.name, inputs.keep, out));
        return false;
    }
    return true;
}

}  // namespace pralk
