// SPDX-License-Identifier: MIT
#include "pralk/program_image.h"

#include <cstdint>

namespace pralk {

d88::D88Image image;

namespace {

std::uint8_t transferBuffer[kTransferBufferSize];

}  // namespace

CutMemory& cutMemory() {
    // Static, so that none of it is in a stack frame.
    static CutMemory memory;
    memory.transfer = transferBuffer;
    return memory;
}

}  // namespace pralk
