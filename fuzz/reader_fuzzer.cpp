// SPDX-License-Identifier: MIT
// Drives every public operation of D88Image on every disk of an image, with
// track, ID and length parameters from the input, and checks what the reader
// promises of each result.
//
// Input: kParamBytes of parameters (zeros past the input's end), then the bytes of
// the image file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "d88/d88_image.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kParamBytes = 64;
constexpr std::size_t kOpBytes = 8;
constexpr std::size_t kOps = (kParamBytes - 2) / kOpBytes;
// Lengths are 18 bits of the parameters.
constexpr std::int32_t kMaxLength = 0x40000;

class Params {
public:
    Params(const std::uint8_t* data, std::size_t size) : data_(data), size_(std::min(size, kParamBytes)) {}
    std::uint8_t byte(std::size_t i) const { return i < size_ ? data_[i] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One operation: which, where, which ID, how many bytes.
struct Op {
    std::uint8_t kind;
    std::int32_t track, c, h, r, n, length;
};

Op opAt(const Params& p, std::size_t at) {
    Op op{};
    // Byte 0: the operation in bits 0-1, the length's bits 16-17 in bits 2-3.
    op.kind = static_cast<std::uint8_t>((p.byte(at) & 3) % 3);
    // Tracks and IDs a little beyond their valid ranges reach the guards.
    op.track = static_cast<std::int32_t>(p.byte(at + 1)) - 4;
    op.c = p.byte(at + 2);
    op.h = p.byte(at + 3) % 4;
    op.r = p.byte(at + 4);
    op.n = p.byte(at + 5) % (d88::kMaxSizeCode + 1);
    // Up to kMaxLength - 1 bytes: a run can span many tracks, a sector its whole 64 KiB.
    static_assert(kMaxLength == 1 << 18, "lengths are 18 bits");
    op.length = static_cast<std::int32_t>(p.byte(at + 6) | (p.byte(at + 7) << 8) | ((p.byte(at) >> 2 & 3) << 16));
    return op;
}

std::string imagePath;

// Destinations end exactly where the allowed length does, at the end of a heap
// block, so that AddressSanitizer sees any write past what the caller allowed.
class Arena {
public:
    Arena() : block_(new std::uint8_t[kMaxLength]) {}
    std::uint8_t* room(std::int32_t length) const { return block_.get() + (kMaxLength - length); }

private:
    std::unique_ptr<std::uint8_t[]> block_;
};

// Runs `op` and checks its result; gives the byte count it returned.
std::int32_t runOp(d88::D88Image& image, const Op& op) {
    static const Arena first;
    static const Arena second;
    std::uint8_t* const buf = first.room(op.length);
    switch (op.kind) {
        case 0: {
            const std::int32_t got = image.readSector(op.track, op.c, op.h, op.r, op.n, buf, op.length);
            FUZZ_CHECK(got >= 0 && got <= op.length);
            // Every read starts from its own position: the same call gives the same bytes.
            std::uint8_t* const again = second.room(op.length);
            FUZZ_CHECK(image.readSector(op.track, op.c, op.h, op.r, op.n, again, op.length) == got);
            FUZZ_CHECK(std::memcmp(buf, again, static_cast<std::size_t>(got)) == 0);
            return got;
        }
        case 1: {
            const std::int32_t got = image.readSectors(op.track, op.c, op.h, op.r, op.n, buf, op.length);
            const std::int32_t unit = 128 << op.n;
            FUZZ_CHECK(got >= 0 && got <= op.length);
            FUZZ_CHECK(got == op.length || got % unit == 0);
            return got;
        }
        default: {
            const std::int32_t got = image.listSectorIds(op.track, buf, op.length);
            FUZZ_CHECK(got >= 0 && got <= op.length && got % d88::kSectorIdSize == 0);
            return got;
        }
    }
}

void expectNoSelection(const d88::D88Image& image) {
    FUZZ_CHECK(image.selectedDisk() == -1);
    FUZZ_CHECK(image.mediaType() == -1);
    FUZZ_CHECK(image.diskName()[0] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    imagePath = fuzz::makeWorkDir() + "/image.d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Params params(data, size);
    const std::size_t skip = std::min(size, kParamBytes);
    fuzz::writeImage(imagePath, data + skip, size - skip);

    // One reader for the whole run, as in the tool; each input reopens it.
    static d88::D88Image image;
    FUZZ_CHECK(image.open(imagePath.c_str()));
    const std::int32_t disks = image.diskCount();
    FUZZ_CHECK(disks >= 0 && disks <= d88::kMaxDisks);
    expectNoSelection(image);

    const Op first = opAt(params, 2);
    for (std::int32_t k = -1; k <= disks; ++k) {
        const bool selected = image.selectDisk(k);
        FUZZ_CHECK(selected == (k >= 0 && k < disks));
        if (!selected) {
            expectNoSelection(image);
            // Nothing is served without a disk.
            FUZZ_CHECK(runOp(image, first) == 0);
            continue;
        }
        FUZZ_CHECK(image.selectedDisk() == k);
        FUZZ_CHECK(image.mediaType() >= 0 && image.mediaType() <= 255);
        FUZZ_CHECK(std::strlen(image.diskName()) <= static_cast<std::size_t>(d88::kDiskNameLength));
        image.setSectorRange(static_cast<std::int8_t>(params.byte(0)), static_cast<std::int8_t>(params.byte(1)));
        for (std::size_t i = 0; i < kOps; ++i) {
            runOp(image, opAt(params, 2 + i * kOpBytes));
        }
    }

    FUZZ_CHECK(image.open(nullptr));
    FUZZ_CHECK(image.diskCount() == 0);
    expectNoSelection(image);
    FUZZ_CHECK(!image.selectDisk(0));
    return 0;
}
