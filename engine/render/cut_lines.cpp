// SPDX-License-Identifier: MIT
#include "engine/render/cut_lines.h"

#include <cstring>

#include "engine/render/replacement_failure.h"
#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

void addWriting(TextBuffer& text, const char* program, const FileOutcome& o) {
    const char* name = o.file->name;
    if (o.cutShort) {
        text.add("%s: %s: only %d of its %d bytes could be read\n", program, name, static_cast<int>(o.bytesRead),
                 static_cast<int>(o.file->length));
    }
    if (o.holes[0] != '\0') {
        text.add("%s: %s: holes, written as zeros: %s\n", program, name, o.holes);
    }
    if (o.unsure[0] != '\0') {
        text.add("%s: %s: unsure: %s\n", program, name, o.unsure);
    }
}

void addSkip(TextBuffer& text, const char* program, const FileOutcome& o) {
    const char* name = o.file->name;
    text.add("%s: %s: not written: %s", program, name, o.skipped);
    if (o.recoverable > 0) {
        text.add("; --salvage recovers %d of its %d bytes", static_cast<int>(o.recoverable),
                 static_cast<int>(o.file->length));
    }
    if (o.nameTaken) {
        text.add("; the %s already here is left as it was%s", name,
                 o.takenMayBeFromDisk ? "" : " and is not from this disk");
    }
    text.add("\n");
}

}  // namespace

const char* keptImageWords(const ReplacementFailure& f) {
    // The index of the kept file: the first is the image a lone cut reads.
    return f.error == 0 ? "the image being cut" : "one of the images being cut";
}

std::size_t renderFileLines(const char* program, const FileOutcome& outcome, CutStage stage, char* out,
                            std::size_t size) {
    TextBuffer text(out, size);
    if (stage == CutStage::Writing) {
        addWriting(text, program, outcome);
        return text.length();
    }
    switch (outcome.result) {
        case CutResult::Written:
            break;
        case CutResult::NothingRead:
            addSkip(text, program, outcome);
            break;
        case CutResult::ReadFailed:
            text.add("%s: cannot read %s: %s; %s is not written\n", program, outcome.failedPath,
                     std::strerror(outcome.readError), outcome.file->name);
            break;
        case CutResult::WriteFailed: {
            const int n = describeReplacementFailure(out, size, program, outcome.file->name, outcome.writeFailure,
                                                     keptImageWords(outcome.writeFailure));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    return text.length();
}

std::size_t renderRunLines(const char* program, const CutRun& run, char* out, std::size_t size) {
    TextBuffer text(out, size);
    if (run.written == 0) {
        text.add("%s: %s: no file written%s\n", program, run.firstPath,
                 run.noTrackListed ? (run.dumpCount > 1 ? ": no dump lists a track, as an unformatted disk"
                                                        : ": the disk lists no track, as an unformatted disk")
                                   : "");
    }
    return text.length();
}

}  // namespace pralk
