// SPDX-License-Identifier: MIT
// The check's result as text: a report line for each file of the plan, and a map of
// the tracks the plan touches, plain or with terminal colours.
#ifndef ENGINE_RENDER_CHECK_REPORT_H
#define ENGINE_RENDER_CHECK_REPORT_H

#include <cstddef>

#include "engine/check/check.h"

namespace pralk {

// Each writes its text into out (size bytes; NUL-terminated when size > 0, cut short
// when it does not fit) and returns the length the whole text needs, as snprintf
// does.
std::size_t renderReport(const CheckResult& result, bool colour, char* out, std::size_t size);
std::size_t renderMap(const CheckResult& result, bool colour, char* out, std::size_t size);

// The word a file's report line begins with, "complete" to "other layout": the
// one list of these words, for the report and any other front end. A file
// complete from several dumps is "complete".
const char* fileStateWord(FileState state);
// The words files of a state are counted in: the state's word, and for a file
// complete from several dumps, "complete from several dumps".
const char* fileStateCountWords(FileState state);
// What the map's legend calls a sector's state: "present", "missing",
// "recorded with an error", ...
const char* sectorStateWord(SectorState state);

// The map's letter for file `file` of the plan, or '.' for kNoFile.
char fileLetter(std::int32_t file);
// The mark after a cell's letter: a blank for a sector that is there.
char stateMark(SectorState state);
// The mark of a sector that is there or missing on a track laid out otherwise:
// what the plan reads of such a track may not be the sector it means.
inline constexpr char kOtherLayoutMark = '^';
// What the legend calls that mark.
inline constexpr const char* kOtherLayoutWords = "laid out otherwise";
// The mark the map gives `cell` of `row`: the layout's mark on a track laid out
// otherwise, where the cell is present or missing, its state's mark elsewhere.
char cellMark(const MapRow& row, const MapCell& cell);
// After the letter of a file's cell in a merge's map: the dump its bytes came
// from, + for a vote of several, . for none.
char cellDumpMark(const MapCell& cell);

}  // namespace pralk

#endif
