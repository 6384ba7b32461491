// SPDX-License-Identifier: MIT
#include "d88/raw_image.h"

#include <cstddef>
#include <new>

#include "d88/filler.h"

namespace d88 {

// Converts between a headerless run of 256-byte sectors and a D88 track table, in both directions.
// Reading derives each sector's ID from its position, builds the records in the caller's memory
// and passes the table to DiskWriter; writing looks each sector up by its ID and sends the sectors
// in the same fixed order. A position is all that identifies a sector in the raw form, so
// unreadable ones keep their place as filler, and filler met on reading becomes a record without
// data.
bool translateRaw(const std::uint8_t* file, std::int64_t length, const TranslationMemory& memory, TranslationSink sink,
                  void* context, Translation& out) {
    out = Translation{};
    out.fileEnd = length;
    if (file == nullptr || !hasRawImageSize(length)) {
        out.reason = "its size is not a raw image's";
        return false;
    }
    // The size test above leaves two outcomes: 80 tracks, needing 1280 records, or 160, needing
    // 2560.
    const auto trackCount = static_cast<std::int32_t>(length / kRawTrackBytes);
    if (memory.maxRecords < trackCount * kRawSectorsPerTrack) {
        out.reason = "more sectors than the records lent";
        return false;
    }
    // The entries start out empty, so tracks past trackCount hold no records when the table is
    // written.
    DiskWriterTrack tracks[kTrackCount] = {};
    for (std::int32_t t = 0; t < trackCount; ++t) {
        DiskWriterRecord* records = memory.records + static_cast<std::ptrdiff_t>(t) * kRawSectorsPerTrack;
        for (std::int32_t i = 0; i < kRawSectorsPerTrack; ++i) {
            // Made here: the caller's memory need not hold records yet.
            DiskWriterRecord& rec = *new (records + i) DiskWriterRecord{};
            rec.c = static_cast<std::uint8_t>(t / 2);
            rec.h = static_cast<std::uint8_t>(t % 2);
            rec.r = static_cast<std::uint8_t>(i + 1);
            rec.n = kRawSizeCode;
            // For t = 3 and i = 4 the offset is (3 x 16 + 4) x 256 = 13312, and the ID is C 1, H
            // 1, R 5.
            const std::uint8_t* data = file + (static_cast<std::int64_t>(t) * kRawSectorsPerTrack + i) * kRawSectorSize;
            if (isFillerSector(data, kRawSectorSize)) {
                // The reader's words for a sector it could not read, not the disk's bytes.
                rec.status = kStatusNoDataMark;
                ++out.filler;
            } else {
                // The record points into the file's bytes rather than at a copy, so they must stay
                // in place until the writer has run.
                rec.data = data;
                rec.length = kRawSectorSize;
            }
        }
        tracks[t] = DiskWriterTrack{records, kRawSectorsPerTrack};
    }
    out.tracks = trackCount;
    out.records = trackCount * kRawSectorsPerTrack;
    out.media = length == kRaw2DBytes ? kMedia2D : kMedia2DD;
    DiskWriterHeader header;
    header.mediaType = out.media;
    DiskWriter writer(sink, context);
    if (!writer.write(header, tracks)) {
        out.sinkFailed = true;
        return false;
    }
    return true;
}

namespace {

// The bytes of sector r of track t in `track`: the first record of its ID that
// holds them whole; nullptr where there is none.
const std::uint8_t* rawSectorBytes(const DiskWriterTrack& track, std::int32_t t, std::int32_t r) {
    for (std::int32_t i = 0; i < track.count; ++i) {
        const DiskWriterRecord& rec = track.records[i];
        if (rec.c == t / 2 && rec.h == t % 2 && rec.r == r && rec.n == kRawSizeCode) {
            return rec.length == kRawSectorSize && rec.data != nullptr ? rec.data : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

bool writeRawImage(const DiskWriterTrack* tracks, std::int32_t trackCount, TranslationSink sink, void* context) {
    std::uint8_t filler[kRawSectorSize];
    for (std::int32_t i = 0; i < kRawSectorSize; ++i) {
        // The pattern repeats from the start of the sector and is cut off wherever the 256 bytes
        // end.
        filler[i] = static_cast<std::uint8_t>(kFillerPattern[i % kFillerPatternLength]);
    }
    // The table has kTrackCount entries, so a larger request is cut down to that.
    const std::int32_t count = trackCount < kTrackCount ? trackCount : kTrackCount;
    for (std::int32_t t = 0; t < count; ++t) {
        // Sector IDs count from 1. Every sector goes out, found or not, because leaving one out
        // would shift all that follow: 80 tracks make 1280 calls of 256 bytes.
        for (std::int32_t r = 1; r <= kRawSectorsPerTrack; ++r) {
            const std::uint8_t* bytes = rawSectorBytes(tracks[t], t, r);
            if (!sink(context, bytes != nullptr ? bytes : filler, kRawSectorSize)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace d88
