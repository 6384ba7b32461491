// SPDX-License-Identifier: MIT
#include "d88/imd_writer.h"

#include <cstdio>
#include <ctime>

#include "d88/imd_format.h"

namespace d88 {

namespace {

// Turns a disk's track and record lists into an IMD byte stream, handed piece by piece to the
// caller's sink. write() drives it: check() goes over the tracks before any byte is sent, then
// writeText() sends the text and its 0x1A, then writeTrack() sends each track that has records.
// Bytes reach the sink through put(), which notes a refusal in fault_, and the first false ends
// the run. The track steps lean on check() for the record count, size codes and data lengths,
// which they use untested.
constexpr std::int32_t kImdMaxRecords = 255;

bool allSame(const std::uint8_t* data, std::int32_t length) {
    for (std::int32_t i = 1; i < length; ++i) {
        if (data[i] != data[0]) {
            return false;
        }
    }
    return true;
}

// The length is tested first because a record without data has no bytes for allSame to look at. A
// deleted record of equal bytes with no error gives 1 + 1 + 2 = 4.
std::uint8_t recordType(const DiskWriterRecord& rec) {
    if (rec.length == 0) {
        return kImdNoData;
    }
    RecordFlags flags;
    flags.deleted = rec.deleted;
    flags.status = rec.status;
    return imdRecordType(allSame(rec.data, rec.length), flags.isDeleted(), flags.readWithError());
}

}  // namespace

const char* imdFaultText(ImdWriter::Fault fault) {
    switch (fault) {
        case ImdWriter::Fault::MixedDensities:
            return "it mixes FM and MFM records";
        case ImdWriter::Fault::MixedSizes:
            return "it mixes sector sizes";
        case ImdWriter::Fault::LengthNotSize:
            return "a record's data is not as long as its size code says";
        case ImdWriter::Fault::SizeCode:
            return "a size code is above 6";
        case ImdWriter::Fault::TooManyRecords:
            return "it holds more than 255 records";
        case ImdWriter::Fault::Sink:
        case ImdWriter::Fault::None:
            break;
    }
    return "";
}

// Stops at the first fault, so fault_ and faultTrack_ belong together. Both are reset on entry,
// which lets one writer be used again after a failure.
bool ImdWriter::check(const DiskWriterTrack* tracks) {
    fault_ = Fault::None;
    faultTrack_ = -1;
    for (std::int32_t t = 0; t < kTrackCount && fault_ == Fault::None; ++t) {
        const DiskWriterTrack& track = tracks[t];
        // The count has one byte in the track header, and writeTrack's map buffer holds no more
        // than this.
        if (track.count > kImdMaxRecords) {
            fault_ = Fault::TooManyRecords;
        }
        for (std::int32_t i = 0; i < track.count && fault_ == Fault::None; ++i) {
            const DiskWriterRecord& rec = track.records[i];
            const DiskWriterRecord& first = track.records[0];
            // Tested ahead of the length rule below, so the shift there is by 6 at most. One
            // header byte gives mode and size for the whole track, hence the comparisons with the
            // first record. A record of length 0 passes with any code that matches the first: N =
            // 2 allows 0 or 512 bytes.
            if (rec.n > kImdMaxSizeCode) {
                fault_ = Fault::SizeCode;
            } else if (rec.density != first.density) {
                fault_ = Fault::MixedDensities;
            } else if (rec.n != first.n) {
                fault_ = Fault::MixedSizes;
            } else if (rec.length != 0 && rec.length != (std::int32_t{128} << rec.n)) {
                fault_ = Fault::LengthNotSize;
            }
        }
        faultTrack_ = fault_ == Fault::None ? -1 : t;
    }
    return fault_ == Fault::None;
}

// An empty piece counts as sent without a call to the sink. A refusal leaves faultTrack_ at the -1
// that check() set.
bool ImdWriter::put(const std::uint8_t* data, std::int32_t length) {
    if (length > 0 && !sink_(context_, data, length)) {
        fault_ = Fault::Sink;
        return false;
    }
    return true;
}

namespace {

// The mode the track is written in: the one it was recorded in where that agrees
// with its records' density, else the density's at the media's rate.
std::uint8_t trackMode(std::int32_t index, bool fm, const ImdWriterHeader& header) {
    const std::uint8_t given = header.modes != nullptr ? header.modes[index] : kNoTrackMode;
    // The range test is needed as well as the density test: a value above 5 is not FM to
    // imdModeIsFm and would otherwise pass for an MFM mode. Mode 4 with MFM records stays 4; with
    // FM records on a disk that is not 2HD it gives way to 2.
    if (given <= kImdMaxMode && imdModeIsFm(given) == fm) {
        return given;
    }
    if (header.mediaType == kMedia2HD) {
        return fm ? kImdMode500Fm : kImdMode500Mfm;
    }
    return fm ? kImdMode250Fm : kImdMode250Mfm;
}

}  // namespace

// Needs at least one record, since the mode and size code are read from the first. Index 5 is
// cylinder 2, head 1.
bool ImdWriter::writeTrack(std::int32_t index, const DiskWriterTrack& track, const ImdWriterHeader& header) {
    const auto cylinder = static_cast<std::uint8_t>(index / 2);
    const auto head = static_cast<std::uint8_t>(index % 2);
    bool cylinderMap = false;
    bool headMap = false;
    for (std::int32_t i = 0; i < track.count; ++i) {
        // One differing record is enough to need the map, which then lists all records of the
        // track, matching ones too.
        cylinderMap = cylinderMap || track.records[i].c != cylinder;
        headMap = headMap || track.records[i].h != head;
    }
    std::uint8_t h[kImdTrackHeaderSize];
    h[kImdModeOffset] = trackMode(index, track.records[0].density == kSingleDensity, header);
    h[kImdCylinderOffset] = cylinder;
    h[kImdHeadOffset] =
        static_cast<std::uint8_t>(head | (cylinderMap ? kImdCylinderMapFlag : 0) | (headMap ? kImdHeadMapFlag : 0));
    h[kImdCountOffset] = static_cast<std::uint8_t>(track.count);
    h[kImdSizeCodeOffset] = track.records[0].n;
    if (!put(h, kImdTrackHeaderSize)) {
        return false;
    }
    // One buffer serves the three maps in turn, each sent before the next overwrites it. Their
    // order, numbers, cylinders, heads, is the order in which the reader expects them.
    std::uint8_t map[kImdMaxRecords];
    const auto count = static_cast<std::size_t>(track.count);
    for (std::size_t i = 0; i < count; ++i) {
        map[i] = track.records[i].r;
    }
    bool ok = put(map, track.count);
    for (std::size_t i = 0; ok && cylinderMap && i < count; ++i) {
        map[i] = track.records[i].c;
    }
    ok = ok && (!cylinderMap || put(map, track.count));
    for (std::size_t i = 0; ok && headMap && i < count; ++i) {
        map[i] = track.records[i].h;
    }
    ok = ok && (!headMap || put(map, track.count));
    for (std::int32_t i = 0; ok && i < track.count; ++i) {
        const DiskWriterRecord& rec = track.records[i];
        const std::uint8_t type = recordType(rec);
        // Type 0 must be ruled out first: 0 - 1 has its low bit set and would look compressed.
        // Type 4 gives 3, compressed, so one byte stands for the sector; type 3 gives 2, so all
        // its bytes follow.
        const bool compressed = type != kImdNoData && ((type - 1) & kImdCompressedBit) != 0;
        ok = put(&type, 1) && (type == kImdNoData || put(rec.data, compressed ? 1 : rec.length));
    }
    return ok;
}

bool ImdWriter::writeText(const ImdWriterHeader& header) {
    if (header.text != nullptr) {
        // put() takes a 32-bit length while textLength has 64 bits, so long text goes out in
        // pieces of at most 1 GiB.
        constexpr std::int64_t kPiece = std::int64_t{1} << 30;
        for (std::int64_t at = 0; at < header.textLength; at += kPiece) {
            const std::int64_t left = header.textLength - at;
            if (!put(header.text + at, static_cast<std::int32_t>(left < kPiece ? left : kPiece))) {
                return false;
            }
        }
        return put(&kImdCommentEnd, 1);
    }
    const auto seconds = static_cast<std::time_t>(header.time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char line[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. The returned n leaves out
    // the terminating zero, which therefore stays out of the file.
    const int n = std::snprintf(line, sizeof line, "IMD %s: %02d/%02d/%04d %02d:%02d:%02d\r\n", kImdWriterVersion,
                                utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (!put(reinterpret_cast<const std::uint8_t*>(line), n)) {
        return false;
    }
    const char* comment = header.comment != nullptr ? header.comment : "";
    std::int32_t length = 0;
    while (comment[length] != '\0') {
        ++length;
    }
    return put(reinterpret_cast<const std::uint8_t*>(comment), length) && put(&kImdCommentEnd, 1);
}

// The order matters: a track with no IMD form is found before the sink has seen a byte. A sink
// that refuses later has already taken the earlier pieces.
bool ImdWriter::write(const ImdWriterHeader& header, const DiskWriterTrack* tracks) {
    if (!check(tracks) || !writeText(header)) {
        return false;
    }
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        // Empty tracks get no header at all, and writeTrack could not read a first record from
        // them.
        if (tracks[t].count > 0 && !writeTrack(t, tracks[t], header)) {
            return false;
        }
    }
    return true;
}

}  // namespace d88
