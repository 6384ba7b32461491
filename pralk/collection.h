// SPDX-License-Identifier: MIT
// pralk --check IMAGE...: one line for each image, to find the one good disk
// among many.
#ifndef PRALK_COLLECTION_H
#define PRALK_COLLECTION_H

#include "pralk/options.h"

namespace pralk {

// Checks disk options.disk of every image of `options` and prints one line for
// each on standard output: how many files of the plan would be complete, short,
// unsure or absent, or why the image cannot be checked. True when every file of
// every image would be complete.
bool printCollection(const Options& options);

}  // namespace pralk

#endif
