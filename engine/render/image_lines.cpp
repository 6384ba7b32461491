// SPDX-License-Identifier: MIT
#include "engine/render/image_lines.h"

#include <cstring>

#include "engine/inputs/image_end.h"
#include "engine/support/text_buffer.h"

namespace pralk {

std::size_t renderCutShortLines(const char* program, const DumpSet& dumps, char* out, std::size_t size) {
    TextBuffer text(out, size);
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        CutShort cut{};
        if (!findCutShort(dumps.dump(k), cut)) {
            continue;
        }
        char note[192];
        renderCutShort(cut, note, sizeof note);
        text.add("%s: %s: %s\n", program, dumps.path(k), note);
    }
    return text.length();
}

std::size_t renderDisagreementLine(const char* program, const DumpSet& dumps, const DumpDisagreement& d, char* out,
                                   std::size_t size) {
    char note[kDisagreementNoteSize];
    renderDisagreement(dumps, d, note, sizeof note);
    TextBuffer text(out, size);
    text.add("%s: %s\n", program, note);
    return text.length();
}

std::size_t renderReadFailureLine(const char* program, const char* path, int error, char* out, std::size_t size) {
    TextBuffer text(out, size);
    text.add("%s: cannot read %s: %s\n", program, path, std::strerror(error));
    return text.length();
}

std::size_t renderLayoutLine(const char* program, const char* path, const LayoutVerdict& verdict, char* out,
                             std::size_t size) {
    TextBuffer text(out, size);
    if (verdict.kind == LayoutKind::Plan) {
        return 0;
    }
    // Room for the longest note: three kinds of holding, each with a few ranges.
    char note[1024];
    renderLayoutNote(verdict, note, sizeof note);
    text.add("%s: %s: %s\n", program, path, note);
    return text.length();
}

}  // namespace pralk
