// SPDX-License-Identifier: MIT
#include "pralk/image_notes.h"

#include "engine/inputs/dump_agreement.h"
#include "engine/inputs/image_format.h"
#include "engine/render/capture_lines.h"
#include "engine/render/image_lines.h"
#include "pralk/console.h"

namespace pralk {

namespace {

// Static: a disagreement's line is too long for a stack frame beside its note's.
char lines[kImageLineSize * kMaxDumps];

// Callers share the one static buffer, so a render callback must not call say again before its own
// text is out.
template <typename Render>
void say(Render render) {
    reportRendered(lines, sizeof lines, render);
}

}  // namespace

void reportCutShort(const DumpSet& dumps) {
    say([&](char* out, std::size_t size) { return renderCutShortLines(kProgram, dumps, out, size); });
}

void reportCaptureDecoding(const CaptureDecoding& met) {
    say([&](char* out, std::size_t size) { return renderCaptureDecoding(kProgram, met, out, size); });
}

std::string formatNotes(const DumpSet& dumps) {
    std::string out;
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        const std::string prefix = std::string("pralk: ") + dumps.path(k) + ": ";
        // Two lines at most, each the prefix and a few words.
        std::string text(2 * prefix.size() + 256, '\0');
        const std::size_t length = renderFormatNotes(dumps.dump(k), prefix.c_str(), text.data(), text.size());
        // A length of text.size() or more means the text was cut off, and the last byte is dropped
        // as the terminator's place. With a 22-byte prefix the buffer is 300 bytes: a length of 40
        // keeps 40, a length of 300 keeps 299.
        text.resize(length < text.size() ? length : text.size() - 1);
        out += text;
    }
    return out;
}

bool reportDumpMismatch(const DumpSet& dumps) {
    std::int32_t errorsBefore[kMaxDumps];
    // Taken before the comparison, so that failedDump can tell a read that failed during it from
    // earlier errors.
    dumps.ioErrorCounts(errorsBefore);
    DumpDisagreement d{};
    const bool differ = findDisagreement(dumps, d);
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    // Tested before differ, whose value is dropped unsaid when a read failed.
    if (failed != kNoDump) {
        const int error = dumps.dump(failed).ioErrors().lastErrno;
        say([&](char* out, std::size_t size) {
            return renderReadFailureLine(kProgram, dumps.path(failed), error, out, size);
        });
        return false;
    }
    if (differ) {
        say([&](char* out, std::size_t size) { return renderDisagreementLine(kProgram, dumps, d, out, size); });
    }
    // True even when the dumps differ. On false, runDumps skips a repair, while a cut still runs
    // but ends with status 1.
    return true;
}

}  // namespace pralk
