// SPDX-License-Identifier: MIT
// The command's one image and the memory every cut reads into: program-wide,
// made zero rather than at start up, and handed to the engine.
#ifndef PRALK_PROGRAM_IMAGE_H
#define PRALK_PROGRAM_IMAGE_H

#include "d88/d88_image.h"
#include "engine/cut/cut_file.h"

namespace pralk {

// The image the run reads (the first dump of a merge).
extern d88::D88Image image;

// The transfer buffer and the reads of a run, for the cut.
CutMemory& cutMemory();

}  // namespace pralk

#endif
