// SPDX-License-Identifier: MIT
// pralk --put=OUT: the copy of the image whose disk holds the files of DIR put
// back into their sectors, and its --check form, which writes nothing.
#ifndef PRALK_PUT_RUN_H
#define PRALK_PUT_RUN_H

#include "engine/inputs/image_source.h"
#include "pralk/options.h"

namespace pralk {

// Puts the files of options.directory (or the current folder) into the selected
// disk of the program-wide image, opened as `opened`, and writes options.put; or,
// with options.check, says on standard output what each file would do. Every
// refusal is said on stderr and leaves OUT as it was. True when OUT was written,
// or for a check when every file would go in.
bool runPut(const Options& options, const OpenedImage& opened);

}  // namespace pralk

#endif
