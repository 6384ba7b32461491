// SPDX-License-Identifier: MIT
// pralk --merge --repair-to=OUT: the dumps' disk written as one D88 image, or,
// with --check, only the account of what it would hold.
#ifndef PRALK_REPAIR_RUN_H
#define PRALK_REPAIR_RUN_H

#include "engine/plan/sector_read.h"
#include "engine/support/safe_file.h"
#include "pralk/options.h"

namespace pralk {

// Writes the repaired disk of `dumps` to options.repairTo (never over one of the
// files of `keep`, one for each dump) and the account on stderr. True when the
// image was written, or, with --check, when every sector is clean.
bool runRepair(const DumpSet& dumps, const FileId* keep, const Options& options);

}  // namespace pralk

#endif
