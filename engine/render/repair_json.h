// SPDX-License-Identifier: MIT
// The repair's account as one JSON object, for --check --json --repair-to: the
// dumps and the disks each holds, each disk repaired with its tracks that are not
// clean (every sector not clean, in the account's word for its state, with the
// dumps its bytes came from by file name), the tracks whose count was mended,
// the repeats left out, and the totals; the failure that stopped the repair. In
// the check's style: every object of a kind has the same keys, and what does
// not apply is null.
#ifndef ENGINE_RENDER_REPAIR_JSON_H
#define ENGINE_RENDER_REPAIR_JSON_H

#include <cstdint>
#include <string>

#include "engine/plan/sector_read.h"
#include "engine/support/json_writer.h"
#include "engine/writers/repair.h"

namespace pralk {

// Raised when a field changes meaning or goes away; new fields may come without.
inline constexpr std::int32_t kRepairJsonSchema = 1;

// The object for `result`, as repairImage left it for the run's `dumps`, of the
// image `out` (an IMD image with `imd`). No line end.
void writeRepairJson(const ImageRepair& result, const DumpSet& dumps, const char* out, bool imd, JsonWriter& json);

// The same object as one line, its end included.
std::string repairJson(const ImageRepair& result, const DumpSet& dumps, const char* out, bool imd);

}  // namespace pralk

#endif
