// SPDX-License-Identifier: MIT
#include "engine/render/check_report.h"

#include <cstdio>

#include "engine/render/layout_words.h"
#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// Turns a finished CheckResult into text in two independent ways: renderReport gives each planned
// file one line, and renderMap draws a grid of sectors with a legend below it. Both only read the
// result and append to a TextBuffer laid over the caller's memory, whose length they return. The
// word, letter and mark functions feed the grid and its legend alike, so the two cannot drift
// apart. Colour sequences go around text that is otherwise the same. The limit of 26 comes from
// fileLetter, which counts up from 'A' and would run past 'Z' with more files.
static_assert(kPlanFileCount <= 26, "one letter for each file");

// Select Graphic Rendition sequences of ECMA-48 terminals.
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kRed = "\x1b[31m";
// The kOn colours set ink and ground together, here black (30) on yellow (43), so the letter does
// not depend on the terminal's own ink; the ground also shows under the mark beside it.
constexpr const char* kOnYellow = "\x1b[30;43m";
constexpr const char* kOnRed = "\x1b[37;41m";
constexpr const char* kMagenta = "\x1b[35m";
constexpr const char* kOnMagenta = "\x1b[30;45m";
constexpr const char* kOnCyan = "\x1b[30;46m";
constexpr const char* kOnBlue = "\x1b[37;44m";

constexpr std::int32_t kLegendFilesPerLine = 7;

// An empty string means no colour at all, which renderMap tests to decide whether a reset is
// needed. A sector that is present or deleted is coloured only if a file of the plan owns it,
// while the other states are coloured even where the cell belongs to no file. Deleted shares green
// with Present, so only its mark tells them apart.
const char* cellColour(const MapCell& cell) {
    switch (cell.state) {
        case SectorState::Present:
            return cell.file == kNoFile ? "" : kGreen;
        case SectorState::Missing:
            return kOnRed;
        case SectorState::Short:
            return kOnYellow;
        case SectorState::Deleted:
            return cell.file == kNoFile ? "" : kGreen;
        case SectorState::RecordedError:
        case SectorState::Repeated:
        case SectorState::Unsure:
            return kOnMagenta;
        case SectorState::Voted:
        case SectorState::Contested:
            return kOnCyan;
    }
    return "";
}

// "2 sectors recorded with errors, 1 repeated ID" for an unsure file.
void addUnsureParts(TextBuffer& text, const FileCheck& f) {
    // Stays empty until a part is written, so whichever part comes first has no comma: with no
    // error or repeated sectors and 3 unsure ones the text is just "3 sectors with no clean copy".
    // If all three counts are zero nothing is added.
    const char* sep = "";
    if (f.errorSectors > 0) {
        text.add("%d sector%s", static_cast<int>(f.errorSectors),
                 f.errorSectors == 1 ? " recorded with an error" : "s recorded with errors");
        sep = ", ";
    }
    if (f.repeatedSectors > 0) {
        text.add("%s%d repeated ID%s", sep, static_cast<int>(f.repeatedSectors), f.repeatedSectors == 1 ? "" : "s");
        sep = ", ";
    }
    if (f.unsureSectors > 0) {
        text.add("%s%d sector%s with no clean copy", sep, static_cast<int>(f.unsureSectors),
                 f.unsureSectors == 1 ? "" : "s");
    }
}

// Bit k of `dumps` stands for dump k, so a value of 5 (binary 101) lists the marks of dumps 0 and
// 2. The 64-bit mask bounds kMaxDumps: a shift by 64 or more would be undefined.
void addDumps(TextBuffer& text, std::uint64_t dumps) {
    const char* sep = "";
    for (std::int32_t k = 0; k < kMaxDumps; ++k) {
        // The shift binds tighter than the &, so this tests bit k alone.
        if ((dumps >> k & 1) != 0) {
            text.add("%s%c", sep, dumpMark(k));
            sep = ", ";
        }
    }
}

// Names the sector in f.stop and what is wrong with it. Any stopState but Short reads as missing,
// so it is called only for the file states whose trouble is a missing or short sector.
void addStop(TextBuffer& text, const FileCheck& f) {
    const SectorAddress& a = f.stop;
    text.add("sector %d/%d/%d/%d of track %d ", static_cast<int>(a.c), static_cast<int>(a.h), static_cast<int>(a.r),
             static_cast<int>(a.n), static_cast<int>(a.track));
    if (f.stopState == SectorState::Short) {
        // The size code n doubles the sector from 128 bytes: n = 1 gives 256, n = 2 gives 512.
        text.add("holds only %d of its %d bytes", static_cast<int>(f.stopBytes), static_cast<int>(128 << a.n));
    } else {
        text.add("is missing");
    }
}

}  // namespace

// Complete and Several share one word here; callers that must tell them apart use
// fileStateCountWords or, as renderReport does, add the rest themselves. The words are string
// literals, so nobody frees them.
const char* fileStateWord(FileState state) {
    switch (state) {
        case FileState::Complete:
        case FileState::Several:
            return "complete";
        case FileState::Short:
            return "short";
        case FileState::Absent:
            return "absent";
        case FileState::Unsure:
            return "unsure";
        case FileState::Holes:
            return "holes";
        case FileState::Voted:
            return "voted";
        case FileState::Contested:
            return "contested";
        case FileState::OtherLayout:
            return "other layout";
        case FileState::Blank:
            return "blank";
    }
    return "";
}

const char* fileStateCountWords(FileState state) {
    return state == FileState::Several ? "complete from several dumps" : fileStateWord(state);
}

const char* sectorStateWord(SectorState state) {
    switch (state) {
        case SectorState::Present:
            return "present";
        case SectorState::Missing:
            return "missing";
        case SectorState::Short:
            return "short";
        case SectorState::RecordedError:
            return "recorded with an error";
        case SectorState::Repeated:
            return "repeated ID";
        case SectorState::Deleted:
            return "deleted-data mark";
        case SectorState::Voted:
            return "voted";
        case SectorState::Contested:
            return "contested";
        case SectorState::Unsure:
            return "no clean copy";
    }
    return "";
}

// File 0 is 'A' and file 2 is 'C'. Apart from kNoFile, `file` must be a valid index into the plan,
// as nothing here checks it.
char fileLetter(std::int32_t file) { return file == kNoFile ? '.' : static_cast<char>('A' + file); }

// One character for each state, a blank included, keeps the map's columns aligned. No state may be
// given kOtherLayoutMark, because renderMap recognises a track laid out otherwise by comparing the
// mark with it.
char stateMark(SectorState state) {
    switch (state) {
        case SectorState::Present:
            return ' ';
        case SectorState::Missing:
            return '!';
        case SectorState::Short:
            return '~';
        case SectorState::RecordedError:
            return '*';
        case SectorState::Repeated:
            return '=';
        case SectorState::Deleted:
            return '-';
        case SectorState::Voted:
            return '%';
        case SectorState::Contested:
            return '#';
        case SectorState::Unsure:
            return '?';
    }
    return '?';
}

// Damage wins over layout: a short sector on a track laid out otherwise still shows '~', and only
// a present or missing one gives way to the layout's mark.
char cellMark(const MapRow& row, const MapCell& cell) {
    const bool plain = cell.state == SectorState::Present || cell.state == SectorState::Missing;
    return row.otherLayout && plain ? kOtherLayoutMark : stateMark(cell.state);
}

// A known dump is named first, even for a voted sector; '+' appears only when the vote leaves no
// single dump to name.
char cellDumpMark(const MapCell& cell) {
    if (cell.dump != kNoDump) {
        return dumpMark(cell.dump);
    }
    return cell.state == SectorState::Voted ? '+' : '.';
}

// result.files runs parallel to kPlan.files, so index i must mean the same file in both. Only the
// state word is wrapped in colour, which leaves the padded name and length columns unaffected by
// the escape sequences.
std::size_t renderReport(const CheckResult& result, bool colour, char* out, std::size_t size) {
    TextBuffer text(out, size);
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const FileCheck& f = result.files[i];
        text.add("%-6s %5d  ", kPlan.files[i].name, static_cast<int>(f.length));
        switch (f.state) {
            case FileState::Complete:
                text.add("%s%s%s", colour ? kGreen : "", fileStateWord(f.state), colour ? kReset : "");
                break;
            case FileState::Short:
                text.add("%s%s%s: %d of %d bytes; ", colour ? kYellow : "", fileStateWord(f.state),
                         colour ? kReset : "", static_cast<int>(f.bytesRead), static_cast<int>(f.length));
                addStop(text, f);
                break;
            case FileState::Absent:
                text.add("%s%s%s: ", colour ? kRed : "", fileStateWord(f.state), colour ? kReset : "");
                addStop(text, f);
                break;
            case FileState::Unsure:
                text.add("%s%s%s: ", colour ? kMagenta : "", fileStateWord(f.state), colour ? kReset : "");
                addUnsureParts(text, f);
                break;
            case FileState::Holes:
                text.add("%s%s%s: %d of %d bytes held, %d sector%s missing or short; first ", colour ? kYellow : "",
                         fileStateWord(f.state), colour ? kReset : "", static_cast<int>(f.bytesRead),
                         static_cast<int>(f.length), static_cast<int>(f.holeSectors), f.holeSectors == 1 ? "" : "s");
                addStop(text, f);
                break;
            case FileState::Voted:
                text.add("%s%s%s: %d sector%s settled by a vote of damaged copies", colour ? kMagenta : "",
                         fileStateWord(f.state), colour ? kReset : "", static_cast<int>(f.votedSectors),
                         f.votedSectors == 1 ? "" : "s");
                break;
            case FileState::Contested:
                // contestedDumps[0] is printed twice on purpose: first as one of the two dumps
                // that differ, then as the one whose bytes were taken.
                text.add(
                    "%s%s%s: %d sector%s with clean copies that differ; first sector %d/%d/%d/%d of "
                    "track %d, dumps %c and %c, dump %c taken",
                    colour ? kMagenta : "", fileStateWord(f.state), colour ? kReset : "",
                    static_cast<int>(f.contestedSectors), f.contestedSectors == 1 ? "" : "s",
                    static_cast<int>(f.contested.c), static_cast<int>(f.contested.h), static_cast<int>(f.contested.r),
                    static_cast<int>(f.contested.n), static_cast<int>(f.contested.track), dumpMark(f.contestedDumps[0]),
                    dumpMark(f.contestedDumps[1]), dumpMark(f.contestedDumps[0]));
                break;
            case FileState::OtherLayout: {
                char holding[64];
                renderHolding(result.layout.held[f.oddTrack], holding, sizeof holding);
                text.add("%s%s%s: track %d holds %s", colour ? kYellow : "", fileStateWord(f.state),
                         colour ? kReset : "", static_cast<int>(f.oddTrack), holding);
                break;
            }
            case FileState::Blank:
                text.add("%s%s%s: every byte 0x%02X, as a format leaves it", colour ? kYellow : "",
                         fileStateWord(f.state), colour ? kReset : "", static_cast<unsigned>(result.layout.fill));
                break;
            case FileState::Several:
                text.add("%s%s%s from several dumps: ", colour ? kGreen : "", fileStateWord(f.state),
                         colour ? kReset : "");
                addDumps(text, f.dumpsUsed);
                break;
        }
        // Ends the line for every state, so the cases above add no line end of their own.
        text.add("\n");
    }
    return text.length();
}

// Writes the heading, one line per row, the file letters, the marks and, for a merge, the dumps.
// The row loop also collects what it printed in `seen`, `voted` and `otherLayout`, so the legend
// has to come after it.
std::size_t renderMap(const CheckResult& result, bool colour, char* out, std::size_t size) {
    TextBuffer text(out, size);
    // With several dumps each cell also names the dump its bytes came from.
    const bool merged = result.dumpCount > 1;
    text.add("track");
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
        // Matches the width of a cell: a blank, the letter and the mark make 3 characters, and a
        // merge's dump mark makes 4. The last number is not padded, so the heading has no trailing
        // blanks.
        text.add(r == kLastSector ? " %d" : merged ? " %-3d" : " %-2d", static_cast<int>(r));
    }
    text.add("\n");
    // Indexed by the state's numeric value and sized from Unsure, so Unsure must stay the highest
    // state; one added after it would index past the end.
    bool seen[static_cast<int>(SectorState::Unsure) + 1] = {};
    bool voted = false;
    bool otherLayout = false;
    for (std::int32_t k = 0; k < result.rowCount; ++k) {
        const MapRow& row = result.rows[k];
        text.add("%5d", static_cast<int>(row.track));
        for (std::int32_t i = 0; i < kSectorsPerTrack; ++i) {
            const MapCell& cell = row.cells[i];
            const char letter = fileLetter(cell.file);
            const char mark = cellMark(row, cell);
            const bool laidOtherwise = mark == kOtherLayoutMark;
            const char* on = !colour ? "" : laidOtherwise ? kOnBlue : cellColour(cell);
            // A state counts as seen only where its own mark was printed, not where the layout's
            // mark took its place.
            seen[static_cast<int>(cell.state)] = seen[static_cast<int>(cell.state)] || !laidOtherwise;
            otherLayout = otherLayout || laidOtherwise;
            // Holds one character and its NUL. Without a merge it stays empty and "%s" prints
            // nothing.
            char dump[2] = {};
            if (merged) {
                // A cell of no file comes from no dump that matters: no mark.
                dump[0] = cell.file == kNoFile ? ' ' : cellDumpMark(cell);
                voted = voted || cell.state == SectorState::Voted;
            }
            // No trailing blank on a plain line.
            if (*on == '\0' && mark == ' ' && i == kSectorsPerTrack - 1) {
                text.add(" %c%s", letter, dump[0] == ' ' ? "" : dump);
            } else {
                text.add(" %s%c%s%c%s", on, letter, dump, mark, *on != '\0' ? kReset : "");
            }
        }
        text.add("\n");
    }
    text.add("\n");
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        // Breaks after every seventh file, at i = 6, 13 and so on, and always after the last, so
        // the legend never runs into the next line.
        const bool lineEnds = (i + 1) % kLegendFilesPerLine == 0 || i + 1 == kPlanFileCount;
        text.add("%c %s%s", fileLetter(i), kPlan.files[i].name, lineEnds ? "\n" : "  ");
    }
    // Sample cells for the legend. They claim file 0 because cellColour leaves a present cell of
    // no file uncoloured, and the sample must show the colour of a file's sector.
    const MapCell present{0, SectorState::Present, kNoDump};
    const MapCell missing{0, SectorState::Missing, kNoDump};
    const MapCell shortCell{0, SectorState::Short, kNoDump};
    const char* reset = colour ? kReset : "";
    text.add("%sX %s present  %sX!%s missing  %sX~%s short  . no file\n", colour ? cellColour(present) : "", reset,
             colour ? cellColour(missing) : "", reset, colour ? cellColour(shortCell) : "", reset);
    // The other marks only where the map shows them, so that a sound image's map
    // stays as it always was.
    const SectorState extras[] = {
        SectorState::RecordedError, SectorState::Repeated,  SectorState::Deleted,
        SectorState::Voted,         SectorState::Contested, SectorState::Unsure,
    };
    // Doubles as a flag: it is non-empty once an extra mark has been explained, and the line end
    // below is written only then, which avoids an empty line.
    const char* sep = "";
    for (const SectorState e : extras) {
        if (!seen[static_cast<int>(e)]) {
            continue;
        }
        const MapCell cell{0, e, kNoDump};
        text.add("%s%sX%c%s %s", sep, colour ? cellColour(cell) : "", stateMark(e), reset, sectorStateWord(e));
        sep = "  ";
    }
    if (otherLayout) {
        text.add("%s%sX%c%s %s", sep, colour ? kOnBlue : "", kOtherLayoutMark, reset, kOtherLayoutWords);
        sep = "  ";
    }
    if (*sep != '\0') {
        text.add("\n");
    }
    if (merged) {
        text.add("After the letter, the dump the sector came from%s:\n", voted ? " (+ several, by vote)" : "");
        for (std::int32_t k = 0; k < result.dumpCount; ++k) {
            // A dump without a path still gets its line, with the mark and no name.
            text.add("%c %s\n", dumpMark(k), result.dumpPaths[k] != nullptr ? result.dumpPaths[k] : "");
        }
    }
    return text.length();
}

}  // namespace pralk
