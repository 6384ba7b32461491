// SPDX-License-Identifier: MIT
// The unnamed temporary files a run reads in place of its input: a stream taken
// in whole, or the changed disk of a put on its way back into another format.
#ifndef ENGINE_INPUTS_TEMPORARY_FILE_H
#define ENGINE_INPUTS_TEMPORARY_FILE_H

#include <cstddef>
#include <cstdint>

namespace pralk {

// A file with no name in TMPDIR (or /tmp), gone when it is closed; its
// descriptor, or -1 with errno set.
int makeTemporaryFile();

// A file with no name held in memory (memfd_create), gone when it is closed,
// for a disk that is small and read back at once (the changed disk of a put on
// its way into another format). Where the system makes none, makeTemporaryFile's.
int makeMemoryFile();

}  // namespace pralk

#endif
