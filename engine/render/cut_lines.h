// SPDX-License-Identifier: MIT
// The words the cut's outcomes are said in, on standard error: for each file
// before it is written (how much was read, its holes, its unsure ranges) and
// once it is done (why it is not written, or its read or write failed), and the
// run's own line when it wrote no file. Most lines are "PROGRAM: NAME: REMARK";
// the remark alone serves a front end that shows it beside the file.
#ifndef ENGINE_RENDER_CUT_LINES_H
#define ENGINE_RENDER_CUT_LINES_H

#include <cstddef>

#include "engine/cut/cut_file.h"
#include "engine/render/run_notes.h"

namespace pralk {

// Room for the lines of any one stage of a file.
inline constexpr std::size_t kCutLinesSize = 2 * kRunNoteSize + 1024;
// Room for any one remark.
inline constexpr std::size_t kCutRemarkSize = kRunNoteSize + 128;

// What the cut says of a file after "PROGRAM: NAME: ", in the order it says them.
enum class CutRemark {
    Short,    // "only 5120 of its 17408 bytes could be read", before it is written
    Holes,    // "holes, written as zeros: ...", before it is written
    Unsure,   // "unsure: ...", before it is written
    Skipped,  // "not written: ...", once done
};
inline constexpr CutRemark kCutRemarks[] = {CutRemark::Short, CutRemark::Holes, CutRemark::Unsure, CutRemark::Skipped};

// The remark `which` on `outcome`, into out (size bytes, cut short when it does
// not fit); empty when the outcome gives no such remark. Returns the length the
// whole remark needs, as snprintf does.
std::size_t renderCutRemark(const FileOutcome& outcome, CutRemark which, char* out, std::size_t size);

// The lines for `outcome` at `stage`, each after "PROGRAM: " and with its line
// end, into out (size bytes, cut short when they do not fit); empty when there is
// nothing to say. Returns the length the whole text needs, as snprintf does.
std::size_t renderFileLines(const char* program, const FileOutcome& outcome, CutStage stage, char* out,
                            std::size_t size);

// The run's remark, said after "PROGRAM: IMAGE: " (the first dump) once every
// file is done: that it wrote no file, and when no dump lists a track, that the
// disk looks unformatted. Empty when a file was written.
std::size_t renderRunRemark(const CutRun& run, char* out, std::size_t size);

// The run's line: its remark after "PROGRAM: IMAGE: ", with a line end, or empty.
std::size_t renderRunLines(const char* program, const CutRun& run, char* out, std::size_t size);

// What an output that is one of the images being cut stands for in the line
// that refuses to replace it.
const char* keptImageWords(const ReplacementFailure& f);

}  // namespace pralk

#endif
