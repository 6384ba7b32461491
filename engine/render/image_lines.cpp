// SPDX-License-Identifier: MIT
#include "engine/render/image_lines.h"

#include <cstring>

#include "engine/inputs/image_format.h"
#include "engine/render/layout_words.h"
#include "engine/support/text_buffer.h"

namespace pralk {

// Turns findings about images into text for standard error. Each function lays a TextBuffer over
// the caller's array, adds to it and returns its length, so a caller learns the room needed even
// when the text was cut short. renderCutShort and renderDisagreement give bare notes; their line
// functions render such a note into a local array first, then put the program's name, and for a
// cut image its path, in front. Cases with nothing to say add no text, so the returned length is
// 0.
std::size_t renderCutShort(const CutShort& cut, char* out, std::size_t size) {
    TextBuffer text(out, size);
    // The known track has to be tested first: the next test asks for cut.imd alone and would take
    // these cases too, losing the track's number.
    if (cut.imd && cut.track >= 0) {
        text.add(
            "the image is cut short: the file ends at byte %lld, inside track %d, which ends at byte %lld or later",
            static_cast<long long>(cut.fileEnd), static_cast<int>(cut.track), static_cast<long long>(cut.diskEnd));
        return text.length();
    }
    if (cut.imd) {
        text.add(
            "the image is cut short: the file ends at byte %lld, inside a track record that ends at byte %lld or "
            "later",
            static_cast<long long>(cut.fileEnd), static_cast<long long>(cut.diskEnd));
        return text.length();
    }
    text.add(
        "the image is cut short: the file ends at byte %lld, inside disk %d, which ends at byte %lld by its size "
        "field",
        static_cast<long long>(cut.fileEnd), static_cast<int>(cut.disk), static_cast<long long>(cut.diskEnd));
    return text.length();
}

std::size_t renderDisagreement(const DumpSet& dumps, const DumpDisagreement& d, char* out, std::size_t size) {
    TextBuffer text(out, size);
    // The disagreement names one dump, d.dump, and dump 0 is the one it is set against.
    text.add("%s and %s differ in %d of the %d sectors both read cleanly: are they dumps of the same disk?",
             dumps.path(0), dumps.path(d.dump), static_cast<int>(d.differing), static_cast<int>(d.compared));
    return text.length();
}

std::size_t renderFormatNotes(const d88::D88Image& image, const char* prefix, char* out, std::size_t size) {
    TextBuffer text(out, size);
    if (imageOrigin(image).format == ImageFormat::Raw) {
        text.add("%sa raw image records no read errors: its sectors count as clean as far as the file can say\n",
                 prefix);
    }
    // This test does not depend on the one above, so a raw image can get both lines, each with its
    // own prefix. A count of 1 gives "1 sector holds ...: it counts as missing".
    const std::int32_t filler = fillerRecords(image);
    if (filler > 0) {
        text.add("%s%d %s the dump's filler for a sector it could not read: %s as missing\n", prefix,
                 static_cast<int>(filler), filler == 1 ? "sector holds" : "sectors hold",
                 filler == 1 ? "it counts" : "they count");
    }
    return text.length();
}

std::size_t renderCutShortLines(const char* program, const DumpSet& dumps, char* out, std::size_t size) {
    TextBuffer text(out, size);
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        // Cleared for each dump, so nothing found in an earlier one can show in this note.
        CutShort cut{};
        if (!findCutShort(dumps.dump(k), cut)) {
            continue;
        }
        // The longest of the three wordings, with its numbers at their widest, takes about 150
        // characters, so the note fits whole.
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
    // The note goes in as an argument and not as the format, so a percent sign in a path is
    // printed as it stands.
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
    // Without this return a Plan disk would get a line that ends after its path, since
    // renderLayoutNote has no words for that kind.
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
