// SPDX-License-Identifier: MIT
// The line that says why a repaired disk could not be settled.
#ifndef ENGINE_RENDER_REPAIR_FAILURE_H
#define ENGINE_RENDER_REPAIR_FAILURE_H

#include <cstddef>

#include "engine/plan/sector_read.h"
#include "engine/writers/repair.h"

namespace pralk {

// Why the disk of `dumps` could not be settled, so that the image `name` is not
// written: "PROGRAM: ..." and a line end, into out (cut short when it does not
// fit); empty for a failure of the sink, which its owner says. Returns the
// length the whole line needs, as snprintf does.
std::size_t describeRepairFailure(char* out, std::size_t size, const char* program, const RepairResult& result,
                                  const DumpSet& dumps, const char* name);

}  // namespace pralk

#endif
