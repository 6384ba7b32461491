// SPDX-License-Identifier: MIT
// The lines the cut's outcomes are said in, on standard error: for each file
// before it is written (how much was read, its holes, its unsure ranges) and
// once it is done (why it is not written, or its read or write failed), and the
// run's own line when it wrote no file.
#ifndef ENGINE_RENDER_CUT_LINES_H
#define ENGINE_RENDER_CUT_LINES_H

#include <cstddef>

#include "engine/cut/cut_file.h"

namespace pralk {

// Room for the lines of any one stage of a file.
inline constexpr std::size_t kCutLinesSize = 2 * kRunNoteSize + 1024;

// The lines for `outcome` at `stage`, each after "PROGRAM: " and with its line
// end, into out (size bytes, cut short when they do not fit); empty when there is
// nothing to say. Returns the length the whole text needs, as snprintf does.
std::size_t renderFileLines(const char* program, const FileOutcome& outcome, CutStage stage, char* out,
                            std::size_t size);

// The run's line, said after every file's: that it wrote no file, and when no
// dump lists a track, that the disk looks unformatted. Empty otherwise.
std::size_t renderRunLines(const char* program, const CutRun& run, char* out, std::size_t size);

// What an output that is one of the images being cut stands for in the line
// that refuses to replace it.
const char* keptImageWords(const ReplacementFailure& f);

}  // namespace pralk

#endif
