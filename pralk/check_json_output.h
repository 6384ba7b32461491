// SPDX-License-Identifier: MIT
// pralk --check --json: the check as JSON on standard output, one object on a
// line for each image, or for the dumps of a merge.
#ifndef PRALK_CHECK_JSON_OUTPUT_H
#define PRALK_CHECK_JSON_OUTPUT_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/inputs/image_source.h"
#include "engine/plan/sector_read.h"
#include "pralk/options.h"

namespace pralk {

// As printCheckDumps, with the object in place of the report and the map. A
// failing read is said on stderr as there, and the object says it too.
bool printCheckJson(const DumpSet& dumps, bool salvage);

// The object for an image that `openImage` refused; `image` is the reader it
// was opened into.
void printRefusedJson(const OpenedImage& opened, const d88::D88Image& image, std::int32_t disk);

// As printCollection, one object on a line for each image, written as each is
// checked.
bool printCollectionJson(const Options& options);

}  // namespace pralk

#endif
