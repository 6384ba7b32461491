// SPDX-License-Identifier: MIT
#include "d88/imd_reader.h"

#include <cstdio>

#include <new>

#include "d88/filler.h"
#include "d88/imd_format.h"

namespace d88 {

namespace {

// The parse of one file: where it is, what it has written into the caller's
// memory, and how it ended.
struct ImdParse {
    const std::uint8_t* file;
    std::int64_t length;
    const TranslationMemory& memory;
    Translation& out;
    DiskWriterTrack tracks[kTrackCount] = {};
    bool seen[kTrackCount] = {};
    std::int32_t used = 0;      // records taken of memory.records
    std::int64_t dataUsed = 0;  // bytes taken of memory.data
    bool sawHighRate = false;   // a 500 kbps track: high-density media
    std::int32_t lastCylinder = 0;
};

bool refuse(Translation& out, const char* format, std::int32_t a, std::int32_t b) {
    std::snprintf(out.reasonText, sizeof out.reasonText, format, static_cast<int>(a), static_cast<int>(b));
    out.reason = out.reasonText;
    return false;
}

// Ends the parse at a track record the file ends inside, starting at `start` of
// track `track` (-1 when its header is not there), which needs `needed` bytes at
// the least.
bool cutShortAt(ImdParse& p, std::int32_t track, std::int64_t needed) {
    p.out.cutShort = true;
    p.out.fileEnd = p.length;
    p.out.cutTrack = track;
    p.out.trackEnd = needed;
    return true;
}

// The first line of the comment, which follows the header line.
void takeCommentLine(const std::uint8_t* file, std::int64_t commentEnd, Translation& out) {
    std::int64_t i = 0;
    while (i < commentEnd && file[i] != '\n') {
        ++i;
    }
    ++i;
    std::int32_t k = 0;
    for (; i < commentEnd && file[i] != '\r' && file[i] != '\n' && k < kCommentLineRoom; ++i) {
        out.commentLine[k++] = static_cast<char>(file[i]);
    }
    out.commentLine[k] = '\0';
}

// The size code whose nominal size covers `bytes`, for a sector of a size table.
std::uint8_t sizeCodeFor(std::int32_t bytes) {
    std::uint8_t n = 0;
    while ((std::int32_t{128} << n) < bytes) {
        ++n;
    }
    return n;
}

// Reads the track record at `pos` into the caller's memory; advances pos past it.
// False when the file is refused (out.reason) or ends inside it (out.cutShort).
bool parseTrack(ImdParse& p, std::int64_t& pos) {
    const std::int64_t start = pos;
    if (p.length - start < kImdTrackHeaderSize) {
        // Named only where a whole header would be taken: a cylinder past the
        // track table, or a head above 1, is no track.
        std::int32_t track = -1;
        if (p.length - start > kImdHeadOffset) {
            const std::int32_t head = p.file[start + kImdHeadOffset] & kImdHeadMask;
            const std::int32_t index = p.file[start + kImdCylinderOffset] * 2 + head;
            track = head <= kImdMaxHead && index < kTrackCount ? index : -1;
        }
        cutShortAt(p, track, start + kImdTrackHeaderSize);
        return false;
    }
    const std::uint8_t* h = p.file + start;
    const std::uint8_t mode = h[kImdModeOffset];
    const std::int32_t cylinder = h[kImdCylinderOffset];
    const std::int32_t head = h[kImdHeadOffset] & kImdHeadMask;
    const std::int32_t count = h[kImdCountOffset];
    const std::uint8_t sizeCode = h[kImdSizeCodeOffset];
    const bool cylinderMap = (h[kImdHeadOffset] & kImdCylinderMapFlag) != 0;
    const bool headMap = (h[kImdHeadOffset] & kImdHeadMapFlag) != 0;
    if (mode > kImdMaxMode) {
        return refuse(p.out, "an unknown mode %d on cylinder %d", mode, cylinder);
    }
    if (head > kImdMaxHead) {
        return refuse(p.out, "head %d on cylinder %d", head, cylinder);
    }
    if (sizeCode > kImdMaxSizeCode && sizeCode != kImdSizeTable) {
        return refuse(p.out, "an unknown size code %d on cylinder %d", sizeCode, cylinder);
    }
    const std::int32_t track = cylinder * 2 + head;
    if (track >= kTrackCount) {
        return refuse(p.out, "cylinder %d, past the %d a D88 disk holds", cylinder, kTrackCount / 2);
    }
    if (p.seen[track]) {
        return refuse(p.out, "track %d given twice", track, 0);
    }
    const std::int64_t numbers = start + kImdTrackHeaderSize;
    const std::int64_t cylinders = numbers + count;
    const std::int64_t heads = cylinders + (cylinderMap ? count : 0);
    const std::int64_t sizes = heads + (headMap ? count : 0);
    std::int64_t at = sizes + (sizeCode == kImdSizeTable ? 2 * count : 0);
    if (at > p.length) {
        cutShortAt(p, track, at + count);
        return false;
    }
    if (count > p.memory.maxRecords - p.used) {
        return refuse(p.out, "more than %d records, at track %d", p.memory.maxRecords, track);
    }
    DiskWriterRecord* records = p.memory.records + p.used;
    const std::uint8_t density = imdModeIsFm(mode) ? kSingleDensity : kDoubleDensity;
    for (std::int32_t i = 0; i < count; ++i) {
        // Made here: the caller's memory need not hold records yet.
        DiskWriterRecord& rec = *new (records + i) DiskWriterRecord{};
        rec.c = cylinderMap ? p.file[cylinders + i] : static_cast<std::uint8_t>(cylinder);
        rec.h = headMap ? p.file[heads + i] : static_cast<std::uint8_t>(head);
        rec.r = p.file[numbers + i];
        rec.density = density;
        std::int32_t size = 0;
        if (sizeCode == kImdSizeTable) {
            size = readLe16(p.file + sizes + std::int64_t{2} * i);
            rec.n = sizeCodeFor(size);
        } else {
            size = std::int32_t{128} << sizeCode;
            rec.n = sizeCode;
        }
        if (at >= p.length) {
            cutShortAt(p, track, at + (count - i));
            return false;
        }
        const std::uint8_t type = p.file[at];
        if (type > kImdMaxRecordType) {
            return refuse(p.out, "an unknown record type %d on track %d", type, track);
        }
        ++at;
        if (type == kImdNoData) {
            rec.status = kStatusNoDataMark;
            continue;
        }
        const auto bits = static_cast<std::uint8_t>(type - 1);
        const bool compressed = (bits & kImdCompressedBit) != 0;
        const bool error = (bits & kImdErrorBit) != 0;
        if ((bits & kImdDeletedBit) != 0) {
            rec.deleted = kDeletedData;
            rec.status = kStatusDeleted;
        }
        if (error) {
            rec.status = kStatusDataCrc;
        }
        const std::int64_t stored = compressed ? 1 : size;
        if (at + stored > p.length) {
            cutShortAt(p, track, at + stored + (count - i - 1));
            return false;
        }
        if (!compressed && isFillerSector(p.file + at, size)) {
            // The reader's words for a sector it could not read, not the disk's bytes.
            rec.status = error ? kStatusDataCrc : kStatusNoDataMark;
            ++p.out.filler;
        } else if (compressed) {
            if (size > p.memory.dataRoom - p.dataUsed) {
                return refuse(p.out, "more than %d bytes of fill, at track %d",
                              static_cast<std::int32_t>(p.memory.dataRoom), track);
            }
            std::uint8_t* fill = p.memory.data + p.dataUsed;
            for (std::int32_t b = 0; b < size; ++b) {
                fill[b] = p.file[at];
            }
            rec.data = fill;
            rec.length = size;
            p.dataUsed += size;
        } else {
            rec.data = p.file + at;
            rec.length = size;
        }
        at += stored;
    }
    p.seen[track] = true;
    p.tracks[track] = DiskWriterTrack{records, count};
    p.used += count;
    p.out.modes[track] = count > 0 ? mode : kNoTrackMode;
    p.sawHighRate = p.sawHighRate || (count > 0 && imdModeIs500(mode));
    p.lastCylinder = cylinder > p.lastCylinder ? cylinder : p.lastCylinder;
    p.out.tracks += count > 0 ? 1 : 0;
    p.out.records += count;
    pos = at;
    return true;
}

// 500 kbps is high-density media; more cylinders than a 2D disk has, 2DD.
std::uint8_t mediaOf(const ImdParse& p) {
    if (p.sawHighRate) {
        return kMedia2HD;
    }
    return p.lastCylinder >= 42 ? kMedia2DD : kMedia2D;
}

}  // namespace

bool looksLikeImd(const std::uint8_t* start, std::int64_t length) {
    if (start == nullptr || length < kImdSignatureLength) {
        return false;
    }
    for (std::int32_t i = 0; i < kImdSignatureLength; ++i) {
        if (start[i] != static_cast<std::uint8_t>(kImdSignature[i])) {
            return false;
        }
    }
    return true;
}

bool translateImd(const std::uint8_t* file, std::int64_t length, const TranslationMemory& memory, TranslationSink sink,
                  void* context, Translation& out) {
    out = Translation{};
    out.fileEnd = length;
    if (!looksLikeImd(file, length)) {
        out.reason = "it does not begin with \"IMD \"";
        return false;
    }
    std::int64_t pos = kImdSignatureLength;
    while (pos < length && file[pos] != kImdCommentEnd) {
        ++pos;
    }
    if (pos == length) {
        out.reason = "its comment has no end (no byte 0x1A)";
        return false;
    }
    takeCommentLine(file, pos, out);
    out.textEnd = pos;
    ++pos;
    ImdParse p{file, length, memory, out};
    while (pos < length && parseTrack(p, pos)) {
    }
    if (out.reason != nullptr) {
        return false;
    }
    out.media = mediaOf(p);
    DiskWriterHeader header;
    char name[kDiskNameLength + 1] = {};
    for (std::int32_t i = 0; i < kDiskNameLength && out.commentLine[i] != '\0'; ++i) {
        name[i] = out.commentLine[i];
    }
    header.name = name;
    header.mediaType = out.media;
    DiskWriter writer(sink, context);
    if (!writer.write(header, p.tracks)) {
        out.sinkFailed = writer.fault() == DiskWriter::Fault::Sink;
        out.reason = out.sinkFailed ? nullptr : "the disk is too large for a D88 image";
        return false;
    }
    return true;
}

}  // namespace d88
