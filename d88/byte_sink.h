// SPDX-License-Identifier: MIT
// Where the library's writers send the bytes they make: a function the caller
// gives, with a context of its own, so that nothing in the library writes a file.
#ifndef D88_BYTE_SINK_H
#define D88_BYTE_SINK_H

#include <cstdint>

namespace d88 {

// Takes the next `length` bytes at `data`; false when they cannot be taken,
// which ends the write.
using ByteSink = bool (*)(void* context, const std::uint8_t* data, std::int32_t length);

}  // namespace d88

#endif
