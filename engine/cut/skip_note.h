// SPDX-License-Identifier: MIT
// Why the cut writes no file for a file of the plan, in the words of its line on
// standard error: the first sector's place and what is wrong with it, and what
// would recover the file where something would.
#ifndef ENGINE_CUT_SKIP_NOTE_H
#define ENGINE_CUT_SKIP_NOTE_H

#include <cstddef>
#include <cstdint>

#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// Room for the longest note.
inline constexpr std::size_t kSkipNoteSize = 256;

// "its first sector, track 13 sector 1, holds only 100 of its 256 bytes" for a
// run that delivered nothing: `run` as the cut read it, with or without
// `salvage`. `recoverable` gets the bytes of the file that a cut with --salvage
// would hold when the disk holds later sectors of the run, 0 otherwise (and with
// salvage, which already went past every hole); it reads the run again for that,
// into `scratch` (room for the run) and `salvaged`.
void describeSkip(const DumpSet& dumps, const PlanFile& f, const RunRead& run, bool salvage, std::uint8_t* scratch,
                  RunRead& salvaged, std::int32_t& recoverable, char (&out)[kSkipNoteSize]);

// Whether no dump lists a track in its table: an unformatted disk, a header alone.
bool noTrackInAnyDump(const DumpSet& dumps);

}  // namespace pralk

#endif
