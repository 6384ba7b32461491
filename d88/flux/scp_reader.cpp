// SPDX-License-Identifier: MIT
#include "d88/flux/scp_reader.h"

namespace d88::flux {

// Recognition, opening and reading of a capture held in memory. The first non-zero table entry
// alone decides a match; with none, the three signature bytes are enough, so a file cut inside its
// header still gets as far as open, which reports it. open must succeed before readTrack, which
// relies on the slot count, tick length and cue flag it leaves.
bool isScp(const std::uint8_t* data, std::int64_t size) {
    if (size < 3 || data[0] != 'S' || data[1] != 'C' || data[2] != 'P') {
        return false;
    }
    // The first track listed begins with "TRK": a D88 disk named "SCP" does not.
    for (std::int64_t at = kScpTrackTableOffset; at + 4 <= size && at < kScpTrackTableOffset + kScpTrackSlots * 4;
         at += 4) {
        const std::int64_t offset = readU32Le(data + at);
        if (offset != 0) {
            return offset + 3 <= size && data[offset] == 'T' && data[offset + 1] == 'R' && data[offset + 2] == 'K';
        }
    }
    return true;
}

bool ScpReader::open(const std::uint8_t* data, std::int64_t size, Problems& problems) {
    if (!isScp(data, size)) {
        return false;
    }
    if (size < kScpHeaderSize) {
        problems.add(ProblemKind::CutShort, kNoTrack);
        return false;
    }
    // The bytes are not copied: the buffer must outlive every readTrack call.
    data_ = data;
    size_ = size;
    revolutions_ = data[kScpRevolutionsOffset];
    const std::uint8_t flags = data[kScpFlagsOffset];
    cued_ = (flags & kScpIndexCued) != 0;
    // A resolution byte of 0 gives 25 ns a tick, 1 gives 50 ns.
    tickNs_ = kScpTickNs * (data[kScpResolutionOffset] + 1);
    if (data[kScpCellWidthOffset] != 0 && data[kScpCellWidthOffset] != 16) {
        problems.add(ProblemKind::UnsupportedCells, kNoTrack, data[kScpCellWidthOffset]);
        return false;
    }
    const std::uint32_t stored = readU32Le(data + kScpChecksumOffset);
    // A stored sum of zero is let pass only when the read-write flag is set. A mismatch is
    // reported, but the file still opens.
    if (stored != 0 || (flags & kScpReadWrite) == 0) {
        std::uint32_t sum = 0;
        for (std::int64_t i = kScpTrackTableOffset; i < size; ++i) {
            sum += data[i];
        }
        if (sum != stored) {
            problems.add(ProblemKind::ChecksumMismatch, kNoTrack, stored, sum);
        }
    }
    // A short table ends where the first track's data begins.
    std::int64_t tableEnd = kScpTrackTableOffset + std::int64_t{kScpTrackSlots} * 4;
    tableEnd = tableEnd < size ? tableEnd : size;
    slots_ = 0;
    for (std::int32_t s = 0; kScpTrackTableOffset + (s + 1) * std::int64_t{4} <= tableEnd; ++s) {
        const std::int64_t offset = readU32Le(data + kScpTrackTableOffset + std::int64_t{s} * 4);
        // The end moves down to the lowest data offset met: a first offset of 0x20 leaves (0x20 -
        // 0x10) / 4 = 4 slots.
        if (offset != 0 && offset < tableEnd) {
            tableEnd = offset > kScpTrackTableOffset ? offset : tableEnd;
        }
        // Tested again because this very entry may have moved the end below itself.
        if (kScpTrackTableOffset + (s + 1) * std::int64_t{4} <= tableEnd) {
            slots_ = s + 1;
        }
    }
    if (size < kScpTrackTableOffset + std::int64_t{kScpTrackSlots} * 4 && slots_ == 0) {
        problems.add(ProblemKind::CutShort, kNoTrack);
    }
    return true;
}

bool ScpReader::readTrack(std::int32_t slot, FluxTrack& out, Problems& problems) const {
    // Cleared before any return, so a failed read leaves no flux of an earlier track.
    out.count = 0;
    out.revolutions = 0;
    out.truncated = false;
    out.tickNs = tickNs_;
    if (slot < 0 || slot >= slots_) {
        return false;
    }
    const std::int64_t header = readU32Le(data_ + kScpTrackTableOffset + std::int64_t{slot} * 4);
    if (header == 0) {
        return false;
    }
    const std::int64_t entries = header + kScpTrackHeaderSize;
    if (entries > size_ || data_[header] != 'T' || data_[header + 1] != 'R' || data_[header + 2] != 'K') {
        problems.add(ProblemKind::CutShort, slot);
        return false;
    }
    std::int32_t kept = 0;
    bool cut = false;
    bool partial = false;  // the last revolution begun did not end
    // An uncued first revolution starts anywhere: its flux leads into the next.
    const std::int32_t firstWhole = !cued_ && revolutions_ > 1 ? 1 : 0;
    for (std::int32_t k = 0; k < revolutions_ && !partial; ++k) {
        const std::int64_t entry = entries + std::int64_t{k} * kScpRevolutionEntrySize;
        if (entry + kScpRevolutionEntrySize > size_) {
            cut = true;
            break;
        }
        const std::int64_t words = readU32Le(data_ + entry + 4);
        // Flux offsets count from the track's header, not from the start of the file.
        const std::int64_t start = header + readU32Le(data_ + entry + 8);
        if (words == 0) {
            continue;  // an empty trailing revolution of some producers
        }
        // A skipped first revolution still adds its flux, so with 100 intervals in it
        // revolutionStart[0] is 100.
        if (k >= firstWhole) {
            if (kept == kMaxRevolutions) {
                out.truncated = true;
                break;
            }
            out.revolutionStart[kept++] = out.count;
        }
        std::int64_t have = words;
        if (start + 2 * words > size_) {
            // Only whole words that remain are read: 10 bytes left of 8 words give 5.
            have = start < size_ ? (size_ - start) / 2 : 0;
            cut = true;
            partial = true;
        }
        std::uint32_t carry = 0;
        for (std::int64_t w = 0; w < have; ++w) {
            const std::uint32_t v = readBe16(data_ + start + 2 * w);
            if (v == 0) {
                // A zero word adds 65536 ticks to the next interval: 0, 0, 0x0010 become one of
                // 0x20010.
                carry += 0x10000u;
                continue;
            }
            if (out.count == kMaxTrackFlux) {
                out.truncated = true;
                partial = true;
                break;
            }
            out.intervals[out.count++] = carry + v;
            carry = 0;
        }
    }
    if (partial && kept > 0) {
        // With starts 0 and 100 and the second revolution cut at 150, one is kept, ending at 100;
        // the 50 further intervals stay in the count.
        --kept;  // its start is the end of the last whole one
    } else {
        out.revolutionStart[kept] = out.count;
    }
    out.revolutions = kept;
    if (cut) {
        problems.add(ProblemKind::CutShort, slot);
    }
    if (out.truncated) {
        problems.add(ProblemKind::TooLarge, slot);
    }
    // True even when no whole revolution was kept, so callers must check the revolution count.
    return true;
}

}  // namespace d88::flux
