// SPDX-License-Identifier: MIT
// The lines said of a flux capture: the problems met decoding it, on standard
// error, and for d88info the summary of what it holds, on standard output.
#ifndef ENGINE_RENDER_CAPTURE_LINES_H
#define ENGINE_RENDER_CAPTURE_LINES_H

#include <cstddef>

#include "d88/flux/flux_capture.h"
#include "engine/inputs/capture_source.h"

namespace pralk {

// Each writes into out (size bytes, cut short when it does not fit), each line
// with its line end, and returns the length the whole text needs, as snprintf
// does.

// "PROGRAM: NAME: PROBLEM" for each problem, then how many more were not kept.
std::size_t renderCaptureProblems(const char* program, const char* name, const d88::flux::Problems& problems, char* out,
                                  std::size_t size);

// What decoding met: its problems, then that no revolution could be read.
// Empty for a capture decoded earlier in the run.
std::size_t renderCaptureDecoding(const char* program, const CaptureDecoding& met, char* out, std::size_t size);

// The capture's format, tracks, revolutions, rpm and data rate, then per track
// its encoding and the IDs found, each with how many revolutions read it cleanly.
std::size_t renderCaptureSummary(const char* operand, const d88::flux::Summary& summary, char* out, std::size_t size);

}  // namespace pralk

#endif
