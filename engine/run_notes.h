// SPDX-License-Identifier: MIT
// What a run holds that is not clean, in the words the cut's warnings use: the
// holes that became zeros and the sectors not to be trusted, each with its bytes
// in the file, its track and sector, and what the dumps recorded.
#ifndef ENGINE_RUN_NOTES_H
#define ENGINE_RUN_NOTES_H

#include <cstddef>

#include "engine/plan.h"
#include "engine/run_read.h"

namespace pralk {

// Room for either list of the longest run.
inline constexpr std::size_t kRunNoteSize = std::size_t{96} * kMaxRunSectors;

// "bytes 256-511 (track 2 sector 2: missing), ..." for the holes of a run that
// went on past them; empty when there are none.
void describeHoles(const PlanFile& f, const RunRead& run, char (&out)[kRunNoteSize]);

// "bytes 1024-1279 (track 2 sector 5: data CRC error), ..." for the sectors whose
// bytes are in the file but were not read cleanly: recorded with an error, a
// repeated ID, voted, contested or unsure; empty when there are none. `merged`
// names the dumps.
void describeUnsure(const PlanFile& f, const RunRead& run, bool merged, char (&out)[kRunNoteSize]);

// What happened to a sector that is not clean, in a few words ("data CRC error",
// "voted from 3 damaged copies").
void describeSector(const SectorRead& s, bool merged, char (&out)[96]);

}  // namespace pralk

#endif
