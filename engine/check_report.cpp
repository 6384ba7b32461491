/*
 * Renders a check result as text for a terminal, either as a report with one line for each file or
 * as a map with one row for each touched track and a legend. Both build their output in the
 * caller's buffer through Text, which cuts off what does not fit but goes on counting. The length
 * they return is therefore the full one, and a value of `size` or more means the text was cut.
 */
#include "engine/check_report.h"

#include <cstdarg>
#include <cstdio>

namespace pralk {

namespace {

// fileLetter adds the index to 'A', so a 27th file would get '[' instead of a letter.
static_assert(kPlanFileCount <= 26, "one letter for each file");

// Select Graphic Rendition sequences of ECMA-48 terminals.
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kRed = "\x1b[31m";
// Black on yellow and white on red: a background makes the damaged cells stand out from the merely
// coloured letters.
constexpr const char* kOnYellow = "\x1b[30;43m";
constexpr const char* kOnRed = "\x1b[37;41m";

constexpr std::int32_t kLegendFilesPerLine = 7;

// Appends to a fixed buffer, counting what does not fit.
class Text {
public:
    // Ends the buffer at once, so it is a valid string even if nothing is added. With size 0 it is
    // not touched.
    Text(char* out, std::size_t size) : out_(out), size_(size) {
        if (size_ > 0) {
            out_[0] = '\0';
        }
    }

    // The attribute counts the hidden `this` as argument 1, so the format is 2 and its values
    // start at 3.
    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        // used_ can pass size_ once the text is cut; the clamp keeps the remaining room from
        // wrapping below zero.
        const std::size_t at = used_ < size_ ? used_ : size_;
        va_list args;
        va_start(args, format);
        // vsnprintf accepts a null buffer when the size is 0 and still returns the length it would
        // have written.
        const int n = std::vsnprintf(at < size_ ? out_ + at : nullptr, size_ - at, format, args);
        va_end(args);
        used_ += n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    std::size_t length() const { return used_; }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// An empty string means no colour, and renderMap also takes it as the sign that no reset is due.
// Missing and short sectors are coloured even where no file owns them.
const char* cellColour(const MapCell& cell) {
    switch (cell.state) {
        case SectorState::Present:
            return cell.file == kNoFile ? "" : kGreen;
        case SectorState::Missing:
            return kOnRed;
        case SectorState::Short:
            return kOnYellow;
    }
    return "";
}

void addStop(Text& text, const FileCheck& f) {
    const SectorAddress& a = f.stop;
    text.add("sector %d/%d/%d/%d of track %d ", static_cast<int>(a.c), static_cast<int>(a.h), static_cast<int>(a.r),
             static_cast<int>(a.n), static_cast<int>(a.track));
    if (f.stopState == SectorState::Short) {
        // The size code doubles from 128 bytes: N = 1 is 256 and N = 3 is 1024.
        text.add("holds only %d of its %d bytes", static_cast<int>(f.stopBytes), static_cast<int>(128 << a.n));
    } else {
        text.add("is missing");
    }
}

}  // namespace

char fileLetter(std::int32_t file) { return file == kNoFile ? '.' : static_cast<char>('A' + file); }

char stateMark(SectorState state) {
    switch (state) {
        case SectorState::Present:
            return ' ';
        case SectorState::Missing:
            return '!';
        case SectorState::Short:
            return '~';
    }
    return '?';
}

std::size_t renderReport(const CheckResult& result, bool colour, char* out, std::size_t size) {
    Text text(out, size);
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const FileCheck& f = result.files[i];
        text.add("%-6s %5d  ", kPlan.files[i].name, static_cast<int>(f.length));
        switch (f.state) {
            case FileState::Complete:
                text.add("%scomplete%s", colour ? kGreen : "", colour ? kReset : "");
                break;
            case FileState::Short:
                text.add("%sshort%s: %d of %d bytes; ", colour ? kYellow : "", colour ? kReset : "",
                         static_cast<int>(f.bytesRead), static_cast<int>(f.length));
                addStop(text, f);
                break;
            case FileState::Absent:
                text.add("%sabsent%s: ", colour ? kRed : "", colour ? kReset : "");
                addStop(text, f);
                break;
            case FileState::OtherLayout: {
                char holding[64];
                // The index is valid because judgeFile sets this state only when oddTrack is not
                // negative.
                renderHolding(result.layout.held[f.oddTrack], holding, sizeof holding);
                text.add("%sother layout%s: track %d holds %s", colour ? kYellow : "", colour ? kReset : "",
                         static_cast<int>(f.oddTrack), holding);
                break;
            }
        }
        text.add("\n");
    }
    return text.length();
}

std::size_t renderMap(const CheckResult& result, bool colour, char* out, std::size_t size) {
    Text text(out, size);
    text.add("track");
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
        // Each heading is a space and two characters, as wide as a cell's space, letter and mark.
        // The last is not padded, so the line has no trailing blank.
        text.add(r == kLastSector ? " %d" : " %-2d", static_cast<int>(r));
    }
    text.add("\n");
    for (std::int32_t k = 0; k < result.rowCount; ++k) {
        const MapRow& row = result.rows[k];
        text.add("%5d", static_cast<int>(row.track));
        for (std::int32_t i = 0; i < kSectorsPerTrack; ++i) {
            const MapCell& cell = row.cells[i];
            const char letter = fileLetter(cell.file);
            const char mark = stateMark(cell.state);
            const char* on = colour ? cellColour(cell) : "";
            // No trailing blank on a plain line.
            if (*on == '\0' && mark == ' ' && i == kSectorsPerTrack - 1) {
                text.add(" %c", letter);
            } else {
                // The reset follows only where a colour was opened, so a plain map holds no escape
                // sequences.
                text.add(" %s%c%c%s", on, letter, mark, *on != '\0' ? kReset : "");
            }
        }
        text.add("\n");
    }
    text.add("\n");
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        // The line breaks after each seventh name and after the last one, so a final line that is
        // already full does not get a second break.
        const bool lineEnds = (i + 1) % kLegendFilesPerLine == 0 || i + 1 == kPlanFileCount;
        text.add("%c %s%s", fileLetter(i), kPlan.files[i].name, lineEnds ? "\n" : "  ");
    }
    // The samples belong to file 0 because cellColour gives a present sector no colour when no
    // file owns it.
    const MapCell present{0, SectorState::Present};
    const MapCell missing{0, SectorState::Missing};
    const MapCell shortCell{0, SectorState::Short};
    const char* reset = colour ? kReset : "";
    text.add("%sX %s present  %sX!%s missing  %sX~%s short  . no file\n", colour ? cellColour(present) : "", reset,
             colour ? cellColour(missing) : "", reset, colour ? cellColour(shortCell) : "", reset);
    return text.length();
}

}  // namespace pralk
