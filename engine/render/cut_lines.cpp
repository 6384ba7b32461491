// SPDX-License-Identifier: MIT
#include "engine/render/cut_lines.h"

#include <cstdio>
#include <cstring>

#include "engine/render/replacement_failure.h"
#include "engine/render/run_notes.h"
#include "engine/render/skip_note.h"
#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// Words the messages of a cut, for each file and for the run as a whole. renderFileLines is called
// by stage: the writing stage reports short, holed and unsure files, the other reports skipped
// files and failed reads or writes, and this function sorts the remarks between them.
// renderCutRemark and renderRunRemark give the bare text, and addLine puts the program and a name
// before it or drops the line if there is no text. Lengths count the whole text even when the
// buffer cuts it short.
bool saidBeforeWriting(CutRemark which) { return which != CutRemark::Skipped; }

// Text appended to a buffer by hand, for a remark made in place after a prefix.
struct Appender {
    char* out;
    std::size_t size;
    std::size_t used = 0;

    // `used` may pass `size`, since it counts what the text needs. With size 10 and used 14 this
    // gives null and room() gives 0, a pair snprintf accepts: it writes nothing and still returns
    // the length.
    char* at() const { return used < size ? out + used : nullptr; }
    std::size_t room() const { return used < size ? size - used : 0; }
    void grow(std::size_t n) { used += n; }
    void add(const char* text) {
        const int n = std::snprintf(at(), room(), "%s", text);
        used += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
};

// "PROGRAM: NAME: REMARK\n" at the end of `text`; nothing when the remark is empty.
template <typename Remark>
void addLine(Appender& text, const char* program, const char* name, Remark remark) {
    // The prefix goes in before it is known whether a remark follows, so the start is kept to take
    // it back.
    const std::size_t start = text.used;
    const int n = std::snprintf(text.at(), text.room(), "%s: %s: ", program, name);
    text.grow(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t length = remark(text.at(), text.room());
    if (length == 0) {
        // Back to where the line began, the text still ended there.
        text.used = start;
        // With a full buffer the line began beyond its end, and there is no byte there to reset.
        if (start < text.size) {
            text.out[start] = '\0';
        }
        return;
    }
    text.grow(length);
    text.add("\n");
}

}  // namespace

// Returns 0 when the remark does not apply to this outcome, which is what makes addLine drop the
// line.
std::size_t renderCutRemark(const FileOutcome& o, CutRemark which, char* out, std::size_t size) {
    TextBuffer text(out, size);
    switch (which) {
        case CutRemark::Short:
            if (o.cutShort) {
                text.add("only %d of its %d bytes could be read", static_cast<int>(o.bytesRead),
                         static_cast<int>(o.file->length));
            }
            break;
        case CutRemark::Holes:
            // Holes are told only for a salvage, and only when there is a run to describe.
            if (o.run != nullptr && o.salvage) {
                char holes[kRunNoteSize];
                describeHoles(*o.file, *o.run, holes);
                if (holes[0] != '\0') {
                    text.add("holes, written as zeros: %s", holes);
                }
            }
            break;
        case CutRemark::Unsure:
            // o.dumps is dereferenced as well, so an outcome with a run must also have its dumps
            // set.
            if (o.run != nullptr) {
                char unsure[kRunNoteSize];
                describeUnsure(*o.file, *o.run, *o.dumps, unsure);
                if (unsure[0] != '\0') {
                    text.add("unsure: %s", unsure);
                }
            }
            break;
        case CutRemark::Skipped: {
            if (o.result != CutResult::NothingRead) {
                break;
            }
            char skipped[kSkipNoteSize];
            describeSkip(o.skipped, skipped, sizeof skipped);
            text.add("not written: %s", skipped);
            // Each further clause brings its own "; ", so either, both or neither may follow the
            // reason.
            if (o.recoverable > 0) {
                text.add("; --salvage recovers %d of its %d bytes", static_cast<int>(o.recoverable),
                         static_cast<int>(o.file->length));
            }
            if (o.nameTaken) {
                text.add("; the %s already here is left as it was%s", o.file->name,
                         o.takenMayBeFromDisk ? "" : " and is not from this disk");
            }
            break;
        }
    }
    return text.length();
}

const char* keptImageWords(const ReplacementFailure& f) {
    // The index of the kept file: the first is the image a lone cut reads.
    return f.error == 0 ? "the image being cut" : "one of the images being cut";
}

std::size_t renderFileLines(const char* program, const FileOutcome& outcome, CutStage stage, char* out,
                            std::size_t size) {
    // The buffer is made an empty string first, so it is valid text even if no line is added.
    Appender text{out, size};
    if (size > 0) {
        out[0] = '\0';
    }
    for (const CutRemark which : kCutRemarks) {
        // Both sides are booleans: the writing stage takes the remarks for which saidBeforeWriting
        // is true, the other stage those for which it is false, so no remark is said twice.
        if (saidBeforeWriting(which) == (stage == CutStage::Writing)) {
            addLine(text, program, outcome.file->name,
                    [&](char* at, std::size_t room) { return renderCutRemark(outcome, which, at, room); });
        }
    }
    // Failures belong to the later stage, so the writing stage ends with its remarks.
    if (stage == CutStage::Writing) {
        return text.used;
    }
    if (outcome.result == CutResult::ReadFailed) {
        // Two names appear: failedPath is what could not be read, and the file's own name is what
        // is therefore not written.
        const int n = std::snprintf(text.at(), text.room(), "%s: cannot read %s: %s; %s is not written\n", program,
                                    outcome.failedPath, std::strerror(outcome.readError), outcome.file->name);
        text.grow(n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (outcome.result == CutResult::WriteFailed) {
        const int n = describeReplacementFailure(text.at(), text.room(), program, outcome.file->name,
                                                 outcome.writeFailure, keptImageWords(outcome.writeFailure));
        text.grow(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return text.used;
}

// Empty as soon as one file was written. The reason is added only if no track was listed, and
// dumpCount chooses its wording: 2 dumps give "no dump lists a track", 1 gives "the disk lists no
// track".
std::size_t renderRunRemark(const CutRun& run, char* out, std::size_t size) {
    TextBuffer text(out, size);
    if (run.written == 0) {
        text.add("no file written%s", run.noTrackListed
                                          ? (run.dumpCount > 1 ? ": no dump lists a track, as an unformatted disk"
                                                               : ": the disk lists no track, as an unformatted disk")
                                          : "");
    }
    return text.length();
}

std::size_t renderRunLines(const char* program, const CutRun& run, char* out, std::size_t size) {
    Appender text{out, size};
    if (size > 0) {
        out[0] = '\0';
    }
    // The run has no single file to name, so the line carries the first path, even when several
    // dumps were read.
    addLine(text, program, run.firstPath, [&](char* at, std::size_t room) { return renderRunRemark(run, at, room); });
    return text.used;
}

}  // namespace pralk
