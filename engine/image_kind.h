// SPDX-License-Identifier: MIT
// Telling a D88 disk, however damaged, from a file of another kind: the one rule
// the command, its check and the page apply before they cut or check anything.
#ifndef ENGINE_IMAGE_KIND_H
#define ENGINE_IMAGE_KIND_H

#include "d88/d88_image.h"

namespace pralk {

// nullptr when the selected disk of `image` is a D88 disk: its header is one a
// D88 writer makes and the tracks it names are in the file (or it names none, a
// blank disk), or some file of the plan can be cut from it, whatever its header
// holds. Otherwise why it is not one, in a few words ("its track table points
// outside the disk"). Reads at most a track's first record, or the first sector
// of each run of the plan.
const char* notD88Reason(d88::D88Image& image);

}  // namespace pralk

#endif
