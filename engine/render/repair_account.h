// SPDX-License-Identifier: MIT
// The lines a repair's result is said in: the account of each disk (a line for
// each track that is not all clean, in the check's words for each state with
// where the bytes came from, then the totals) and the note on dumps that hold
// fewer disks than others. Dumps are named by their file names.
#ifndef ENGINE_RENDER_REPAIR_ACCOUNT_H
#define ENGINE_RENDER_REPAIR_ACCOUNT_H

#include <string>

#include "engine/plan/sector_read.h"
#include "engine/writers/repair.h"

namespace pralk {

// A sector's state in one word (the check's: unsure, voted, contested, short,
// missing, repeated ID, ...), without where its bytes came from.
const char* repairStateWord(const RepairedSector& s);

// One disk's account, each line after `prefix` (say "pralk: out.d88: ") and
// ended by a newline; `dumps` names the run's dumps.
std::string repairDiskAccount(const RepairResult& result, const DumpSet& dumps, const char* prefix);

// The account of every disk of `result` in order, each disk's lines after
// "disk K: " where the image holds more than one.
std::string repairAccount(const ImageRepair& result, const DumpSet& dumps, const char* prefix);

// For a repair of every disk, a line after `program` ("pralk") for each dump that
// holds fewer disks than another; "" otherwise.
std::string repairDiskCountNote(const ImageRepair& result, const DumpSet& dumps, const char* program);

}  // namespace pralk

#endif
