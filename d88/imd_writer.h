// SPDX-License-Identifier: MIT
// Writing one disk as an IMD image, from the same track and record lists the D88
// writer (d88/disk_writer.h) takes: the header line with its time, a comment,
// 0x1A, then each present track with its mode from its density and the disk's
// media, cylinder and head maps only where an ID differs from its place, and
// each record typed by its state (no data 0; clean 1, or 2 when every byte is
// the same; deleted 3 or 4; a read error 5 or 6; both 7 or 8). What IMD cannot
// carry is refused before anything is written. Allocates nothing, throws nothing.
#ifndef D88_IMD_WRITER_H
#define D88_IMD_WRITER_H

#include <cstdint>

#include "d88/export.h"
#include "d88/translation.h"

namespace d88 {

struct ImdWriterHeader {
    const char* comment = "";           // the comment's text, lines ended by CR LF; nullptr as ""
    std::int64_t time = 0;              // seconds since 1970-01-01 UTC, for the header line
    std::uint8_t mediaType = kMedia2D;  // 2HD tracks are 500 kbps, the others 250
    // An image written again keeps what came before its 0x1A as it stood: with
    // `text` (textLength bytes, none of them 0x1A), those bytes take the place
    // of the header line and the comment, and `time` and `comment` are not used.
    const std::uint8_t* text = nullptr;
    std::int64_t textLength = 0;
    // The mode each track was recorded in (kTrackCount entries, or nullptr): a
    // track keeps its mode where it is one of FM or MFM as the track's records
    // are (a 300 kbps dump stays one); otherwise, or with kNoTrackMode, the mode
    // comes from the density and mediaType.
    const std::uint8_t* modes = nullptr;
};

class D88_EXPORT ImdWriter {
public:
    enum class Fault {
        None,
        MixedDensities,  // a track mixes FM and MFM records
        MixedSizes,      // a track mixes size codes
        LengthNotSize,   // a record holds bytes, but not 128 << N of them
        SizeCode,        // a size code above 6
        TooManyRecords,  // a track holds more than 255 records
        Sink,            // the sink refused bytes
    };

    ImdWriter(TranslationSink sink, void* context) : sink_(sink), context_(context) {}

    // Whether every track of `tracks` (kTrackCount entries) has an IMD form;
    // false with fault() and faultTrack() set for the first that has none.
    bool check(const DiskWriterTrack* tracks);

    // Checks, then writes the image; false with fault() set when a track has no
    // IMD form (nothing is written then) or the sink refused bytes.
    bool write(const ImdWriterHeader& header, const DiskWriterTrack* tracks);

    Fault fault() const { return fault_; }
    std::int32_t faultTrack() const { return faultTrack_; }

private:
    bool put(const std::uint8_t* data, std::int32_t length);
    bool writeText(const ImdWriterHeader& header);
    bool writeTrack(std::int32_t index, const DiskWriterTrack& track, const ImdWriterHeader& header);

    TranslationSink sink_;
    void* context_;
    Fault fault_ = Fault::None;
    std::int32_t faultTrack_ = -1;
};

// The words for a fault: "it mixes densities" and so on.
D88_EXPORT const char* imdFaultText(ImdWriter::Fault fault);

}  // namespace d88

#endif
