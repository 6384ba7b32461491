// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor, the one rule every writer of the
// engine follows.
#ifndef ENGINE_SUPPORT_WRITE_ALL_H
#define ENGINE_SUPPORT_WRITE_ALL_H

#include <cstddef>

namespace pralk {

// Writes all `length` bytes at `data` to fd, going on after a short write and
// after an interrupted one (EINTR). True when every byte went out, `error` 0;
// false with the failure's errno in `error`, some bytes perhaps written.
// A write that takes no byte counts as ENOSPC. Only write(2): safe in a signal
// handler, which keeps errno itself.
bool writeAll(int fd, const void* data, std::size_t length, int& error);

}  // namespace pralk

#endif
