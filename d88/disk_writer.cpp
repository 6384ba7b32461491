// SPDX-License-Identifier: MIT
#include "d88/disk_writer.h"

#include <cstddef>

namespace d88 {

// Checks each count and length before adding it up, and clears the fault of an earlier call first.
// write() runs this before anything else, and its narrowing casts of counts, lengths and offsets
// rely on these limits.
std::int64_t DiskWriter::diskSize(const DiskWriterTrack* tracks) {
    fault_ = Fault::None;
    std::int64_t size = kDiskHeaderSize;
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        const DiskWriterTrack& track = tracks[t];
        if (track.count < 0 || track.count > kMaxRecordCount) {
            fault_ = Fault::TooManyRecords;
            return -1;
        }
        for (std::int32_t i = 0; i < track.count; ++i) {
            const std::int32_t length = track.records[i].length;
            if (length < 0 || length > kMaxDataLength) {
                fault_ = Fault::RecordTooLong;
                return -1;
            }
            // A record of length 0 still adds its sector header; 16 records of 256 bytes add 4096
            // bytes plus 16 sector headers.
            size += kSectorHeaderSize + static_cast<std::int64_t>(length);
        }
        // Checked per track, so that the sum stays far from the 64-bit limit.
        if (size > 0x7FFFFFFF) {
            fault_ = Fault::TooLarge;
            return -1;
        }
    }
    return size;
}

// A length of 0 succeeds without calling the sink, so the null data pointer of an empty record
// never reaches it.
bool DiskWriter::put(const std::uint8_t* data, std::int32_t length) {
    if (length > 0 && !sink_(context_, data, length)) {
        fault_ = Fault::Sink;
        return false;
    }
    return true;
}

bool DiskWriter::write(const DiskWriterHeader& header, const DiskWriterTrack* tracks) {
    const std::int64_t size = diskSize(tracks);
    if (size < 0) {
        return false;
    }
    // Zero-filled, so the rest of a short name and the table entries of absent tracks stay 0.
    std::uint8_t head[kDiskHeaderSize] = {};
    const char* name = header.name != nullptr ? header.name : "";
    for (std::int32_t i = 0; i < kDiskNameLength && name[i] != '\0'; ++i) {
        head[kDiskNameOffset + i] = static_cast<std::uint8_t>(name[i]);
    }
    head[kWriteProtectOffset] = header.writeProtected ? kWriteProtected : 0;
    head[kMediaTypeOffset] = header.mediaType;
    writeLe32(head + kDiskSizeOffset, static_cast<std::int32_t>(size));
    // Each present track starts where the one before it ends.
    std::int64_t offset = kDiskHeaderSize;
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        const DiskWriterTrack& track = tracks[t];
        if (track.count == 0) {
            continue;
        }
        // With track 0 empty and two 256-byte records on track 1, track 1 gets kDiskHeaderSize and
        // track 2, if present, gets that plus 512 and two sector headers.
        writeLe32(head + kTrackTableOffset + static_cast<std::ptrdiff_t>(t) * kTrackEntrySize,
                  static_cast<std::int32_t>(offset));
        for (std::int32_t i = 0; i < track.count; ++i) {
            offset += kSectorHeaderSize + static_cast<std::int64_t>(track.records[i].length);
        }
    }
    // The sink only takes bytes in sequence, so the track table must be complete before this call.
    if (!put(head, kDiskHeaderSize)) {
        return false;
    }
    // Must visit tracks and records in the same order as the loop above, or the stored offsets
    // would point elsewhere.
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        const DiskWriterTrack& track = tracks[t];
        for (std::int32_t i = 0; i < track.count; ++i) {
            const DiskWriterRecord& rec = track.records[i];
            SectorHeader fields{rec.c, rec.h, rec.r, rec.n, static_cast<std::uint16_t>(track.count), RecordFlags{}};
            fields.flags.density = rec.density;
            fields.flags.deleted = rec.deleted;
            fields.flags.status = rec.status;
            fields.flags.dataLength = static_cast<std::uint16_t>(rec.length);
            std::uint8_t bytes[kSectorHeaderSize];
            encodeSectorHeader(fields, bytes);
            // A refused sector header stops the write before its data is offered.
            if (!put(bytes, kSectorHeaderSize) || !put(rec.data, rec.length)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace d88
