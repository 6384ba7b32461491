// SPDX-License-Identifier: MIT
#include "d88/flux/track_decoder.h"

#include "d88/flux/crc16.h"
#include "d88/record_flags.h"

namespace d88::flux {

namespace {

// FM read at twice its cell rate (as the flux of a track is read at MFM's cell
// width) shows every FM cell followed by an empty one.
constexpr std::uint32_t spread(std::uint32_t fm) {
    std::uint32_t out = 0;
    for (int i = 0; i < 16; ++i) {
        out |= ((fm >> (15 - i)) & 1u) << (31 - 2 * i);
    }
    return out;
}
constexpr std::uint32_t kFmIdSpread = spread(kFmIdMark);

// How a mark was written: MFM, FM at the cells' own rate, or FM at half of it.
struct Encoding {
    std::int32_t stride;  // cells per clock or data cell
    bool mfm;
};
constexpr Encoding kMfm{1, true};
constexpr Encoding kFm{1, false};
constexpr Encoding kFmHalf{2, false};

class CellReader {
public:
    explicit CellReader(const CellTrack& cells) : words_(cells.words), count_(cells.count) {}
    std::int64_t count() const { return count_; }

    // `n` (up to 32) cells from `pos`, the first in the highest bit.
    std::uint32_t cells(std::int64_t pos, std::int32_t n) const {
        const std::int64_t w = pos >> 6;
        const auto shift = static_cast<std::int32_t>(pos & 63);
        std::uint64_t v = words_[w] << shift;
        if (shift != 0) {
            v |= words_[w + 1] >> (64 - shift);
        }
        return static_cast<std::uint32_t>(v >> (64 - n));
    }
    std::uint32_t bit(std::int64_t pos) const {
        return static_cast<std::uint32_t>(words_[pos >> 6] >> (63 - (pos & 63))) & 1u;
    }

    // The data byte of the clock and data cells at `pos`.
    std::uint8_t byte(std::int64_t pos, const Encoding& e) const {
        if (e.stride == 1) {
            std::uint32_t x = cells(pos, 16) & 0x5555u;
            x = (x | (x >> 1)) & 0x3333u;
            x = (x | (x >> 2)) & 0x0F0Fu;
            x = (x | (x >> 4)) & 0x00FFu;
            return static_cast<std::uint8_t>(x);
        }
        std::uint32_t x = (cells(pos, 32) >> 1) & 0x11111111u;
        x = (x | (x >> 3)) & 0x03030303u;
        x = (x | (x >> 6)) & 0x000F000Fu;
        x = (x | (x >> 12)) & 0x000000FFu;
        return static_cast<std::uint8_t>(x);
    }
    static std::int64_t byteCells(const Encoding& e) { return std::int64_t{16} * e.stride; }

    // Reads up to `length` bytes from `pos` into `out`: how many, fewer when
    // the cells end first.
    std::int32_t bytes(std::int64_t pos, const Encoding& e, std::uint8_t* out, std::int32_t length) const {
        const std::int64_t step = byteCells(e);
        for (std::int32_t i = 0; i < length; ++i, pos += step) {
            if (pos + step > count_) {
                return i;
            }
            out[i] = byte(pos, e);
        }
        return length;
    }

private:
    const std::uint64_t* words_;
    std::int64_t count_;
};

std::uint16_t markCrcStart(const Encoding& e) { return e.mfm ? kCrcAfterMfmSync : kCrcInitial; }

// The data mark of an ID, searched from `pos` through its gap: its position
// past the mark and whether it is deleted, or -1 when another ID or nothing came.
std::int64_t findDataMark(const CellReader& in, std::int64_t pos, const Encoding& e, bool& deleted) {
    const std::int64_t end = pos + (e.mfm ? kMfmDataWindow : kFmDataWindow) * CellReader::byteCells(e);
    const std::int64_t last = end < in.count() ? end : in.count();
    const std::int32_t width = e.stride == 2 ? 32 : 16;
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    const std::uint32_t data = e.stride == 2 ? spread(kFmDataMark) : kFmDataMark;
    const std::uint32_t del = e.stride == 2 ? spread(kFmDeletedMark) : kFmDeletedMark;
    std::uint32_t reg = 0;
    for (std::int64_t p = pos; p < last; ++p) {
        reg = ((reg << 1) | in.bit(p)) & mask;
        if (p - pos + 1 < width) {
            continue;
        }
        if (!e.mfm) {
            if (reg == data || reg == del) {
                deleted = reg == del;
                return p + 1;
            }
            continue;
        }
        if (reg != kMfmSync || p + 17 > in.count()) {
            continue;
        }
        const std::uint32_t next = in.cells(p + 1, 16);
        if (next == kMfmSync) {
            continue;
        }
        const std::uint8_t mark = in.byte(p + 1, e);
        if (mark == kIdMark) {
            return -1;
        }
        if (mark == kDataMark || mark == kDeletedMark) {
            deleted = mark == kDeletedMark;
            return p + 17;
        }
    }
    return -1;
}

std::int32_t revolutionOf(const CellTrack& cells, std::int64_t pos) {
    for (std::int32_t k = 0; k < cells.revolutions; ++k) {
        if (pos >= cells.revolutionStart[k] && pos < cells.revolutionStart[k + 1]) {
            return k;
        }
    }
    return -1;
}

class TrackDecoder {
public:
    TrackDecoder(const CellTrack& cells, RecordStore& store) : cells_(cells), in_(cells), store_(store) {}

    TrackMarks run() {
        std::uint32_t reg = 0;
        const std::int64_t count = in_.count();
        for (std::int64_t p = 0; p < count; ++p) {
            reg = (reg << 1) | in_.bit(p);
            const std::uint32_t low = reg & 0xFFFFu;
            if (low == kMfmSync) {
                if (p + 17 <= count && in_.cells(p + 1, 16) != kMfmSync && in_.byte(p + 1, kMfm) == kIdMark) {
                    idAt(p + 17, p, kMfm);
                }
            } else if (low == kFmIdMark) {
                idAt(p + 1, p, kFm);
            } else if (reg == kFmIdSpread && p >= 31) {
                idAt(p + 1, p, kFmHalf);
            }
        }
        return marks_;
    }

private:
    // An ID mark ends before `pos`; `at` places it in a revolution.
    void idAt(std::int64_t pos, std::int64_t at, const Encoding& e) {
        std::uint8_t id[6];
        if (in_.bytes(pos, e, id, 6) != 6) {
            return;
        }
        std::uint16_t crc = crc16Byte(markCrcStart(e), kIdMark);
        if (crc16(crc, id, 6) != 0) {
            ++marks_.badIds;
            return;
        }
        ++(e.mfm ? marks_.mfmIds : (e.stride == 2 ? marks_.fmHalfIds : marks_.fmIds));
        const std::int32_t rev = revolutionOf(cells_, at);
        if (rev < 0) {
            return;
        }
        DecodedRecord record;
        record.c = id[0];
        record.h = id[1];
        record.r = id[2];
        record.n = id[3];
        record.density = e.mfm ? kDoubleDensity : kSingleDensity;
        record.revolution = rev;
        record.status = kStatusNoDataMark;
        bool deleted = false;
        const std::int64_t data = findDataMark(in_, pos + 6 * CellReader::byteCells(e), e, deleted);
        if (data >= 0) {
            readData(record, data, e, deleted);
        }
        if (store_.count == store_.capacity) {
            store_.full = true;
            return;
        }
        store_.records[store_.count++] = record;
    }

    void readData(DecodedRecord& record, std::int64_t pos, const Encoding& e, bool deleted) {
        const std::int32_t size = 128 << (record.n < kMaxFieldSizeCode ? record.n : kMaxFieldSizeCode);
        if (store_.dataUsed + size + 2 > store_.dataCapacity) {
            store_.full = true;
            return;
        }
        std::uint8_t* out = store_.data + store_.dataUsed;
        const std::int32_t arrived = in_.bytes(pos, e, out, size + 2);
        const std::uint16_t crc = crc16Byte(markCrcStart(e), deleted ? kDeletedMark : kDataMark);
        const bool clean = arrived == size + 2 && crc16(crc, out, size + 2) == 0;
        // A field the capture ends inside keeps only the bytes it holds: a short copy.
        record.dataOffset = store_.dataUsed;
        record.length = arrived < size ? arrived : size;
        record.deleted = deleted ? kDeletedData : 0;
        record.status = clean ? (deleted ? kStatusDeleted : kStatusClean) : kStatusDataCrc;
        store_.dataUsed += record.length;
    }

    const CellTrack& cells_;
    CellReader in_;
    RecordStore& store_;
    TrackMarks marks_;
};

}  // namespace

TrackMarks decodeTrack(const CellTrack& cells, RecordStore& store) { return TrackDecoder(cells, store).run(); }

}  // namespace d88::flux
