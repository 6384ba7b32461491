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

// Writes all `length` bytes to fd, going on after an interrupted write; false
// with errno set when it cannot.
bool writeAll(int fd, const std::uint8_t* data, std::size_t length);

}  // namespace pralk

#endif
