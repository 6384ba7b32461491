// SPDX-License-Identifier: MIT
// The repair's failure to settle a disk, said on standard error.
#ifndef PRALK_REPAIR_NOTE_H
#define PRALK_REPAIR_NOTE_H

#include "engine/plan/sector_read.h"
#include "engine/writers/repair.h"

namespace pralk {

// Says why the disk could not be settled, of the image `name` that is therefore
// not written; nothing for a failure of the sink, which its owner says.
void reportRepairFailure(const RepairResult& result, const DumpSet& dumps, const char* name);

}  // namespace pralk

#endif
