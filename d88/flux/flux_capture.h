// SPDX-License-Identifier: MIT
// A flux capture read as D88 disks, one per revolution.
//
// A capture (SCP, HFE, or a KryoFlux stream set) holds several reads of every
// track, one per revolution. readCapture decodes every whole revolution of every
// track into that track's records: the IDs found, in the order found after the
// index, each with its data, its deleted mark and what its CRCs said (a data CRC
// failure is the D88 data CRC status with the bytes as read; an ID with no data
// field within its gap a record of no data; an ID whose CRC fails is no sector).
// writeRevolution then writes revolution k as one D88 disk, so that a capture of
// five revolutions is five dumps of the disk for the merge to weigh. Tracks go
// where their cylinder and head put them (track index cylinder x 2 + head).
//
// The caller owns all memory: a Workspace (large: allocate it once, not on the
// stack) and a Summary. Nothing allocates, nothing throws; what goes wrong is a
// Problem in the summary (problemText renders one line) and reading goes on.
#ifndef D88_FLUX_FLUX_CAPTURE_H
#define D88_FLUX_FLUX_CAPTURE_H

#include <cstdint>

#include "d88/d88_format.h"
#include "d88/disk_writer.h"
#include "d88/export.h"
#include "d88/flux/flux_problems.h"
#include "d88/flux/flux_track.h"
#include "d88/flux/track_decoder.h"

namespace d88::flux {

// Records and data bytes of every track and revolution of a capture kept.
inline constexpr std::int32_t kMaxCaptureRecords = 1 << 16;
inline constexpr std::int64_t kMaxCaptureData = std::int64_t{16} << 20;
// IDs of one track the summary lists.
inline constexpr std::int32_t kMaxTrackIds = 64;

enum class CaptureFormat : std::uint8_t { Unknown, Scp, Hfe, KryoFlux };

D88_EXPORT const char* captureFormatName(CaptureFormat format);
// The format a file's first bytes say; Unknown when none.
D88_EXPORT CaptureFormat detectCapture(const std::uint8_t* data, std::int64_t size);

// One file of a KryoFlux stream set: its track from its name (kryoFluxTrackOfName).
struct StreamFile {
    std::int32_t track = 0;
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
};

// A capture: an SCP or HFE file's bytes, or (streams not null) a stream set.
struct CaptureInput {
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    const StreamFile* streams = nullptr;
    std::int32_t streamCount = 0;
};

struct IdSummary {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::int32_t reads = 0;       // revolutions that hold the ID
    std::int32_t cleanReads = 0;  // revolutions that read its data cleanly
};

struct TrackSummary {
    bool present = false;  // the capture lists the track
    std::int32_t revolutions = 0;
    double rpm = 0.0;
    std::int32_t dataRateKbit = 0;  // of the encoding found, 0 when none
    bool mfm = false;               // MFM IDs were found on it
    bool fm = false;                // FM IDs were found on it
    std::int32_t idCount = 0;
    IdSummary ids[kMaxTrackIds];  // in the order first found
    std::int32_t moreIds = 0;     // further IDs not listed
};

struct Summary {
    CaptureFormat format = CaptureFormat::Unknown;
    std::int32_t tracks = 0;        // tracks listed
    std::int32_t revolutions = 0;   // the most any track has: the disks written
    double rpm = 0.0;               // of the first track with whole revolutions
    std::int32_t dataRateKbit = 0;  // most tracks', of those with sectors
    // A 48-tpi disk read in a 96-tpi drive stepping once a track: the IDs of
    // every even cylinder say half its number. Its disks hold the even
    // cylinders only, each as the cylinder its IDs name.
    bool doubleStepped = false;
    TrackSummary track[kTrackCount];  // as the capture holds them
    Problems problems;
};

struct Workspace {
    std::uint32_t intervals[kMaxTrackFlux];
    std::uint64_t cells[kCellWords];
    DecodedRecord records[kMaxCaptureRecords];
    std::uint8_t data[kMaxCaptureData];
    DiskWriterRecord writerRecords[kMaxCaptureRecords];
    DiskWriterTrack writerTracks[kTrackCount];
    // Track t's records of revolution k: records[first[t][k]] and count[t][k] on.
    std::int32_t first[kTrackCount][kMaxRevolutions];
    std::int32_t count[kTrackCount][kMaxRevolutions];
    std::int32_t revolutions;
    std::uint8_t mediaType;
    // The track of the capture each track of the disks is written from, -1 for none.
    std::int32_t sourceTrack[kTrackCount];
    RecordStore store;
};

// Decodes the capture into `work` and describes it in `summary`. False when it
// is no capture this reader knows (a NotCapture problem says so).
D88_EXPORT bool readCapture(const CaptureInput& input, Workspace& work, Summary& summary);

// Writes revolution `revolution` (0 to summary.revolutions - 1) of what
// readCapture decoded as one D88 disk. False when the writer or the sink failed.
D88_EXPORT bool writeRevolution(Workspace& work, std::int32_t revolution, ByteSink sink, void* context);

// Takes revolution `revolution`'s disk, `length` bytes at a time; false stops.
using RevolutionSink = bool (*)(void* context, std::int32_t revolution, const std::uint8_t* data, std::int32_t length);

// Both in one call: reads the capture and writes each revolution's disk to `sink`.
D88_EXPORT bool convertCapture(const CaptureInput& input, Workspace& work, Summary& summary, RevolutionSink sink,
                               void* context);

}  // namespace d88::flux

#endif
