// SPDX-License-Identifier: MIT
// Writing one disk of a D88 image: a header and the tracks, each an ordered list
// of records. What the format repeats or derives (the disk size, the track
// table, every record's count of its track's records) is computed here from
// what is given, so a caller cannot make them disagree. The bytes go to a sink
// the caller supplies; the writer allocates nothing and throws nothing.
#ifndef D88_DISK_WRITER_H
#define D88_DISK_WRITER_H

#include <cstdint>

#include "d88/byte_sink.h"
#include "d88/d88_format.h"
#include "d88/export.h"

namespace d88 {

// One sector record as it is to be stored.
struct DiskWriterRecord {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::uint8_t density = kDoubleDensity;
    std::uint8_t deleted = 0;
    std::uint8_t status = kStatusClean;
    const std::uint8_t* data = nullptr;  // `length` bytes; may be nullptr when length is 0
    std::int32_t length = 0;             // 0 to kMaxDataLength
};

// A track's records in storage order; a track of no records is absent (entry 0).
struct DiskWriterTrack {
    const DiskWriterRecord* records = nullptr;
    std::int32_t count = 0;  // 0 to kMaxRecordCount
};

struct DiskWriterHeader {
    const char* name = "";  // up to kDiskNameLength characters are kept; nullptr as ""
    bool writeProtected = false;
    std::uint8_t mediaType = 0;
};

class D88_EXPORT DiskWriter {
public:
    enum class Fault {
        None,
        TooManyRecords,  // a track holds more records than the count field takes
        RecordTooLong,   // a record's length is negative or wider than its field
        TooLarge,        // the disk would be larger than a signed 32-bit size
        Sink,            // the sink refused bytes
    };

    DiskWriter(ByteSink sink, void* context) : sink_(sink), context_(context) {}

    // The disk's size in bytes as `write` would store it, or -1 with fault() set
    // when it cannot be stored. `tracks` holds kTrackCount entries, track 0 first.
    std::int64_t diskSize(const DiskWriterTrack* tracks);

    // Writes the header and then the present tracks in index order, each record's
    // header followed by its data. False, with fault() set, when the disk cannot
    // be stored (nothing is written then) or the sink refused bytes (the sink has
    // taken a part of the disk).
    bool write(const DiskWriterHeader& header, const DiskWriterTrack* tracks);

    Fault fault() const { return fault_; }

private:
    bool put(const std::uint8_t* data, std::int32_t length);

    ByteSink sink_;
    void* context_;
    Fault fault_ = Fault::None;
};

}  // namespace d88

#endif
