// SPDX-License-Identifier: MIT
#include "d88/flux/hfe_reader.h"

#include <cstring>

#include "d88/d88_format.h"

namespace d88::flux {

namespace {

// Turns the bit stream of one side of an HFE cylinder into cells, one revolution followed by the
// same cells again. open must succeed before readTrack: it records the buffer, the track list's
// place and the cell length that readTrack works from. The buffer is not copied, so it must
// outlive the reader. readTrack picks the side's bytes out of the shared blocks, turns their bit
// order round, acts on v3 opcodes and appends the rest through CellWriter.
constexpr char kV1Signature[] = "HXCPICFE";
constexpr char kV3Signature[] = "HXCHFEV3";

// The file's lowest bit comes first on the track, while cells are kept highest bit first: 0x01
// becomes 0x80. Opcodes are compared after this, so a file byte 0x8F is kHfeIndex (0xF1).
constexpr std::uint8_t reversed(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>(r | (((b >> i) & 1u) << (7 - i)));
    }
    return r;
}

struct CellWriter {
    std::uint64_t* words;
    std::int64_t count = 0;
    bool full = false;

    void put(std::uint32_t bits, std::int32_t n) {  // the first of n cells highest
        for (std::int32_t i = n - 1; i >= 0; --i) {
            if (count == kMaxTrackCells) {
                full = true;
                return;
            }
            const std::uint64_t bit = (bits >> i) & 1u;
            std::uint64_t& w = words[count >> 6];
            // Each word is cleared as its first cell arrives, so the caller's array may hold an
            // earlier track's cells.
            if ((count & 63) == 0) {
                w = 0;
            }
            w |= bit << (63 - (count & 63));
            ++count;
        }
    }
};

// Byte i of a side's data: 256 of each 512-byte block, side 0's first.
std::int64_t sideByteAt(std::int64_t start, std::int32_t side, std::int64_t i) {
    // Side 1, byte 300: block 1, byte 44 of its second half, so start + 512 + 256 + 44 = start +
    // 812.
    return start + (i / kHfeSideBytes) * kHfeBlockSize + std::int64_t{side} * kHfeSideBytes + i % kHfeSideBytes;
}

}  // namespace

bool isHfe(const std::uint8_t* data, std::int64_t size) {
    return size >= kHfeSignatureLength && (std::memcmp(data, kV1Signature, kHfeSignatureLength) == 0 ||
                                           std::memcmp(data, kV3Signature, kHfeSignatureLength) == 0);
}

bool HfeReader::open(const std::uint8_t* data, std::int64_t size, Problems& problems) {
    if (!isHfe(data, size)) {
        return false;
    }
    if (size < kHfeHeaderSize) {
        problems.add(ProblemKind::CutShort, kNoTrack);
        return false;
    }
    data_ = data;
    size_ = size;
    v3_ = std::memcmp(data, kV3Signature, kHfeSignatureLength) == 0;
    cylinders_ = data[kHfeCylindersOffset];
    sides_ = data[kHfeSidesOffset];
    const std::uint32_t rate = readLe16(data + kHfeBitRateOffset);
    // A rate of 250 gives cells of 2000 ns, which is also the fallback for a rate of 0.
    cellNs_ = rate > 0 ? 500000.0 / rate : 2000.0;
    trackList_ = std::int64_t{readLe16(data + kHfeTrackListOffset)} * kHfeBlockSize;
    if (trackList_ + std::int64_t{cylinders_} * kHfeTrackEntrySize > size) {
        problems.add(ProblemKind::CutShort, kNoTrack);
        // Keeps only cylinders whose whole entry is in the file, so readTrack can read any entry
        // unchecked: a list at 512 in a 600-byte file leaves 88 / 4 = 22.
        cylinders_ = trackList_ < size ? static_cast<std::int32_t>((size - trackList_) / kHfeTrackEntrySize) : 0;
    }
    return true;
}

bool HfeReader::readTrack(std::int32_t track, CellTrack& out, Problems& problems) const {
    out.count = 0;
    out.revolutions = 0;
    out.cellNs = cellNs_;
    const std::int32_t cylinder = track / 2;
    const std::int32_t side = track % 2;
    if (cylinder >= cylinders_ || side >= sides_) {
        return false;
    }
    const std::uint8_t* entry = data_ + trackList_ + std::int64_t{cylinder} * kHfeTrackEntrySize;
    const std::int64_t start = std::int64_t{readLe16(entry)} * kHfeBlockSize;
    // The entry's length covers both sides, so half of it is this side's.
    const std::int64_t length = readLe16(entry + 2) / 2;
    CellWriter cells{out.words};
    std::int64_t index = 0;
    bool cut = false;
    std::int32_t skip = -1;  // bits to drop from the next byte, once
    // Fixed and not zero: a xorshift stuck at zero stays there, and a fixed seed makes every read
    // of the track give the same weak cells.
    std::uint32_t noise = 0x2545F491u;
    for (std::int64_t i = 0; i < length; ++i) {
        const std::int64_t at = sideByteAt(start, side, i);
        if (at >= size_) {
            cut = true;
            break;
        }
        const std::uint8_t b = reversed(data_[at]);
        if (skip >= 0) {
            // Keeps the low bits, which are the later cells: a skip of 3 puts the last 5. Tested
            // before the opcodes, so this byte is data whatever its value.
            cells.put(b, 8 - (skip & 7));
            skip = -1;
            continue;
        }
        // In v1 such bytes are plain data. In v3 an opcode adds no cells, except the weak one.
        if (v3_ && (b & kHfeOpcodeMask) == kHfeOpcodeMask) {
            if (b == kHfeIndex) {
                index = cells.count;
            } else if (b == kHfeBitRate) {
                ++i;  // the new cell length: the decoder's loop follows small changes
            } else if (b == kHfeSkipBits) {
                ++i;
                const std::int64_t n = sideByteAt(start, side, i);
                skip = n < size_ ? reversed(data_[n]) : 0;
            } else if (b == kHfeWeak) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                cells.put(noise & 0x55u, 8);  // never two transitions side by side
            }
            continue;
        }
        cells.put(b, 8);
    }
    const std::int64_t one = cells.count;
    if (one == 0) {
        if (cut) {
            problems.add(ProblemKind::CutShort, track);
        }
        return true;
    }
    // The revolution again, for what lies across the index.
    for (std::int64_t i = 0; i < one && !cells.full; i += 32) {
        const std::int32_t n = one - i < 32 ? static_cast<std::int32_t>(one - i) : 32;
        std::uint32_t v = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            // Reads stay below `one` and writes start at it, so the copy never reads its own
            // output.
            const std::int64_t p = i + k;
            v = (v << 1) | static_cast<std::uint32_t>((out.words[p >> 6] >> (63 - (p & 63))) & 1u);
        }
        cells.put(v, n);
    }
    out.count = cells.count;
    out.words[(out.count >> 6) + 1] = 0;
    // On a word boundary put has not yet started this word, so it still holds old contents.
    if ((out.count & 63) == 0) {
        out.words[out.count >> 6] = 0;
    }
    out.revolutions = 1;
    out.revolutionStart[0] = index;
    out.revolutionStart[1] = index + one;
    out.revolutionNs = static_cast<double>(one) * cellNs_;
    if (cut) {
        problems.add(ProblemKind::CutShort, track);
    }
    if (cells.full) {
        problems.add(ProblemKind::TooLarge, track);
    }
    return true;
}

}  // namespace d88::flux
