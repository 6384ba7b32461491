// SPDX-License-Identifier: MIT
#include "pralk/cut_run.h"

#include "engine/render/cut_lines.h"
#include "pralk/console.h"
#include "pralk/program_image.h"
#include "pralk/stdout_log.h"

namespace pralk {

namespace {

// Static: the lines of a file with all its ranges named are too long for a stack frame.
char lines[kCutLinesSize];

void tellFile(void* /*context*/, const FileOutcome& outcome, CutStage stage) {
    if (stage == CutStage::Writing) {
        logCutting(outcome.file->name);
    }
    reportRendered(lines, sizeof lines,
                   [&](char* out, std::size_t size) { return renderFileLines(kProgram, outcome, stage, out, size); });
}

bool finish(const CutRun& run) {
    reportRendered(lines, sizeof lines,
                   [&](char* out, std::size_t size) { return renderRunLines(kProgram, run, out, size); });
    // The log leaves with the cut; a failure is kept for the run's last flush to report.
    int ignored = 0;
    flushStandardOutput(ignored);
    return run.allWritten;
}

constexpr CutListener kListener{tellFile, nullptr};

}  // namespace

bool runCutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, Durability durability) {
    return finish(cutDumps(dumps, keep, salvage, cutMemory(), kListener, durability));
}

bool runCutPlan(const ImageInput& input, Durability durability) {
    return finish(cutPlan(image, input, cutMemory(), kListener, durability));
}

}  // namespace pralk
