// SPDX-License-Identifier: MIT
// pralk --check: the report and the map on standard output.
#ifndef PRALK_CHECK_OUTPUT_H
#define PRALK_CHECK_OUTPUT_H

#include "d88/d88_image.h"
#include "engine/plan/sector_read.h"
#include "pralk/options.h"

namespace pralk {

// Checks the plan on the selected disk of `image` and prints the report, a blank
// line and the map, in colour when `mode` and the terminal say so. True when every
// file would be complete. A failing read of the image (`path`) is said on stderr
// and makes it false: the report cannot tell what the disk holds then.
bool printCheck(d88::D88Image& image, const char* path, ColorMode mode);

// The same for the dumps of one disk, merged, and for a cut with or without
// --salvage. A failing read names the dump.
bool printCheckDumps(const DumpSet& dumps, bool salvage, ColorMode mode);

}  // namespace pralk

#endif
