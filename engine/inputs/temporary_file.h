// SPDX-License-Identifier: MIT
// The unnamed temporary files a run reads in place of its input: a stream taken
// in whole, or an image of another format translated into a D88 disk.
#ifndef ENGINE_INPUTS_TEMPORARY_FILE_H
#define ENGINE_INPUTS_TEMPORARY_FILE_H

#include <cstddef>
#include <cstdint>

namespace pralk {

// A file with no name in TMPDIR (or /tmp), gone when it is closed; its
// descriptor, or -1 with errno set.
int makeTemporaryFile();

}  // namespace pralk

#endif
