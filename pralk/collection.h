// SPDX-License-Identifier: MIT
// pralk --check IMAGE...: one line for each image, to find the one good disk
// among many.
#ifndef PRALK_COLLECTION_H
#define PRALK_COLLECTION_H

#include <cstdint>

#include "engine/inputs/image_source.h"
#include "engine/plan/sector_read.h"
#include "pralk/options.h"

namespace pralk {

// Opens `operand` of a collection, its disk `disk`, into `dumps`: an image as
// its one dump (the program's image), a flux capture as a dump for each
// revolution, to be merged. What openImage would say of it; nothing added to
// `dumps` when it cannot be checked.
OpenedImage openCollected(const char* operand, std::int32_t disk, DumpSet& dumps);

// Checks disk options.disk of every image of `options` and prints one line for
// each on standard output: how many files of the plan would be complete, short,
// unsure or absent, or why the image cannot be checked. True when every file of
// every image would be complete.
bool printCollection(const Options& options);

}  // namespace pralk

#endif
