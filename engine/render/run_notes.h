// SPDX-License-Identifier: MIT
// What a run holds that is not clean, in the words the cut's warnings use: the
// holes that became zeros and the sectors not to be trusted, each with its bytes
// in the file, its track and sector, and what the dumps recorded.
#ifndef ENGINE_RENDER_RUN_NOTES_H
#define ENGINE_RENDER_RUN_NOTES_H

#include <cstddef>

#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"

namespace pralk {

// Room for what one sector is said to be, dump names included.
inline constexpr std::size_t kSectorNoteSize = 640;
// The ranges a list names before it counts the rest.
inline constexpr std::int32_t kNamedRuns = 5;
// Room for either list: the named ranges and the count of the rest.
inline constexpr std::size_t kRunNoteSize = (kSectorNoteSize + 96) * (kNamedRuns + 1);

// "bytes 4096-8191 (track 3 sectors 1-16: missing), ..." for the holes of a run
// that went on past them; empty when there are none. Consecutive sectors with
// the same cause are one range; past kNamedRuns ranges, how many more there are
// and that --check maps them all.
void describeHoles(const PlanFile& f, const RunRead& run, char (&out)[kRunNoteSize]);

// "bytes 1024-1279 (track 2 sector 5: data CRC error), ..." for the sectors whose
// bytes are in the file but were not read cleanly: recorded with an error, a
// repeated ID, voted, contested or unsure; empty when there are none. Ranges as
// describeHoles makes them. With several dumps, `dumps` names them by path.
void describeUnsure(const PlanFile& f, const RunRead& run, const DumpSet& dumps, char (&out)[kRunNoteSize]);

// What happened to a sector that is not clean, in a few words ("data CRC error",
// "voted from 3 damaged copies"); with several dumps, naming them by path.
void describeSector(const SectorRead& s, const DumpSet& dumps, char (&out)[kSectorNoteSize]);

}  // namespace pralk

#endif
