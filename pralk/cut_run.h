// SPDX-License-Identifier: MIT
// The cut as the command runs it: the engine's cut, with a "cutting ... NAME"
// line on standard output for each file before it is replaced and the cut's
// lines on standard error where they fall among them.
#ifndef PRALK_CUT_RUN_H
#define PRALK_CUT_RUN_H

#include "engine/cut/cut_file.h"
#include "engine/plan/sector_read.h"
#include "engine/support/safe_file.h"

namespace pralk {

// Cuts the plan from the dumps (cutDumps) and says what became of each file;
// false when a file that had data could not be read or written.
bool runCutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, Durability durability);

// The same from the program's image alone (cutPlan).
bool runCutPlan(const ImageInput& input, Durability durability);

}  // namespace pralk

#endif
