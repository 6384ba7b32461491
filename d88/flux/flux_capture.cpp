// SPDX-License-Identifier: MIT
#include "d88/flux/flux_capture.h"

#include <cmath>

#include "d88/flux/clock_recovery.h"
#include "d88/flux/hfe_reader.h"
#include "d88/flux/kryoflux_reader.h"
#include "d88/flux/scp_reader.h"
#include "d88/record_flags.h"

namespace d88::flux {

namespace {

// Cells of 1 us or shorter are a high-density disk's.
constexpr double kHighDensityCellNs = 1200.0;
// A double-density disk of more cylinders than this is a 2DD one.
constexpr std::int32_t k2DCylinders = 45;

// Must run before any track is decoded: placeRecords takes a count of 0 to mean that a revolution
// has no first record yet, so a leftover count would join a new capture's records to an old
// position.
void resetWorkspace(Workspace& work) {
    work.store = RecordStore{work.records, kMaxCaptureRecords, 0, work.data, kMaxCaptureData, 0, false};
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        for (std::int32_t k = 0; k < kMaxRevolutions; ++k) {
            work.first[t][k] = 0;
            work.count[t][k] = 0;
        }
    }
    work.revolutions = 0;
    // Until mapTracks fills this in, -1 makes writeRevolution treat every track as absent.
    for (std::int32_t& source : work.sourceTrack) {
        source = -1;
    }
    // The starting guess: decodeCells raises it to 2HD, and mapTracks raises it to 2DD only while
    // it is still 2D.
    work.mediaType = static_cast<std::uint8_t>(kMedia2D);
}

// In place: a Summary is too large for a temporary on the stack.
void resetSummary(Summary& summary) {
    summary.format = CaptureFormat::Unknown;
    summary.tracks = 0;
    summary.revolutions = 0;
    summary.rpm = 0.0;
    summary.dataRateKbit = 0;
    summary.doubleStepped = false;
    for (TrackSummary& t : summary.track) {
        t.present = false;
        t.revolutions = 0;
        t.rpm = 0.0;
        t.dataRateKbit = 0;
        t.mfm = false;
        t.fm = false;
        // The entries of ids keep their old contents. Only those below idCount are looked at, and
        // summarizeIds overwrites an entry when it claims it.
        t.idCount = 0;
        t.moreIds = 0;
    }
    summary.problems.count = 0;
    summary.problems.dropped = 0;
}

bool sameId(const IdSummary& a, const DecodedRecord& r) { return a.c == r.c && a.h == r.h && a.r == r.r && a.n == r.n; }

// A record with no data is not a clean read even when its status says so. A deleted sector that
// read without error is.
bool readCleanly(const DecodedRecord& r) {
    const std::uint8_t s = r.status & kStatusMask;
    return r.length > 0 && (s == kStatusClean || s == kStatusDeleted);
}

// Each ID of the track once, with how many revolutions hold it and read it cleanly.
void summarizeIds(const Workspace& work, std::int32_t track, TrackSummary& out) {
    for (std::int32_t k = 0; k < out.revolutions; ++k) {
        // Starts afresh for each revolution, so that reads counts revolutions and not records: an
        // ID stored twice in one revolution adds 1.
        bool counted[kMaxTrackIds] = {};
        for (std::int32_t i = 0; i < work.count[track][k]; ++i) {
            const DecodedRecord& r = work.records[work.first[track][k] + i];
            std::int32_t id = 0;
            while (id < out.idCount && !sameId(out.ids[id], r)) {
                ++id;
            }
            if (id == out.idCount) {
                // With the table full, moreIds counts records rather than distinct IDs: one ID
                // that finds no room in three revolutions adds at least 3.
                if (id == kMaxTrackIds) {
                    ++out.moreIds;
                    continue;
                }
                out.ids[out.idCount++] = IdSummary{r.c, r.h, r.r, r.n, 0, 0};
            }
            if (!counted[id]) {
                counted[id] = true;
                ++out.ids[id].reads;
            }
            if (readCleanly(r) && out.ids[id].cleanReads < out.ids[id].reads) {
                ++out.ids[id].cleanReads;
            }
        }
    }
}

// The records the decoder appended from `firstRecord` on, given to their revolutions.
void placeRecords(Workspace& work, std::int32_t track, std::int32_t firstRecord) {
    for (std::int32_t i = firstRecord; i < work.store.count; ++i) {
        const std::int32_t k = work.records[i].revolution;
        if (work.count[track][k] == 0) {
            work.first[track][k] = i;
        }
        ++work.count[track][k];
    }
}

// The common end of both paths: cells recovered from flux and cells an HFE file holds directly.
// The store is shared by all tracks and only grows, so the count taken before decodeTrack marks
// where this track's records begin.
void decodeCells(const CellTrack& cells, std::int32_t track, Workspace& work, Summary& summary) {
    TrackSummary& t = summary.track[track];
    // Remembered so that TooLarge is reported once, for the track that filled the store, and not
    // again for every later one.
    const bool wasFull = work.store.full;
    const std::int32_t firstRecord = work.store.count;
    const TrackMarks marks = decodeTrack(cells, work.store);
    if (work.store.full && !wasFull) {
        summary.problems.add(ProblemKind::TooLarge, track);
    }
    placeRecords(work, track, firstRecord);
    t.revolutions = cells.revolutions;
    // There are 60e9 ns in a minute, so a revolution of 200,000,000 ns gives 300 rpm. A length of
    // 0 means unknown and leaves the speed at 0.
    t.rpm = cells.revolutionNs > 0 ? 60e9 / cells.revolutionNs : 0.0;
    t.mfm = marks.mfmIds > 0;
    t.fm = marks.fmIds + marks.fmHalfIds > 0;
    // A data rate counts data bits: two cells each, FM's cells twice as wide when read at half rate.
    const double perCell = 1e6 / (2 * cells.cellNs);
    // Cells of 2000 ns give 1e6 / 4000 = 250 kbit/s. A track whose only IDs are half-rate FM ones
    // gets 125. With no IDs at all the rate stays 0, which summarizeCapture passes over.
    if (t.mfm || marks.fmIds > 0) {
        t.dataRateKbit = static_cast<std::int32_t>(std::lround(perCell));
    } else if (marks.fmHalfIds > 0) {
        t.dataRateKbit = static_cast<std::int32_t>(std::lround(perCell / 2));
    }
    summarizeIds(work, track, t);
    if (t.idCount == 0) {
        summary.problems.add(ProblemKind::NoSector, track);
    }
    if (cells.revolutions > work.revolutions) {
        work.revolutions = cells.revolutions;
    }
    // One such track makes the whole disk 2HD. IDs are required so that an unformatted track,
    // whose cell width means little, cannot decide it.
    if (cells.cellNs <= kHighDensityCellNs && t.idCount > 0) {
        work.mediaType = static_cast<std::uint8_t>(kMedia2HD);
    }
}

// The track is marked present and counted before anything can fail, so a track without usable flux
// still shows in the summary, and readStreams does not take a second file for it.
void decodeFlux(FluxTrack& flux, std::int32_t track, Workspace& work, Summary& summary) {
    summary.track[track].present = true;
    ++summary.tracks;
    if (flux.count == 0 || flux.revolutions == 0) {
        summary.problems.add(ProblemKind::NoFlux, track);
        return;
    }
    const CellEstimate estimate = estimateCell(flux);
    // No nominal width matched. The loop in recoverCells divides by a clock that starts at this
    // width, so it must not be run with 0.
    if (estimate.cellNs == 0) {
        summary.problems.add(ProblemKind::ImpossibleIntervals, track, std::llround(estimate.typicalShortNs));
        summary.track[track].revolutions = flux.revolutions;
        return;
    }
    CellTrack cells;
    cells.words = work.cells;
    // Not fatal: the cells that did fit are in place and are decoded below.
    if (!recoverCells(flux, estimate.cellNs, cells)) {
        summary.problems.add(ProblemKind::TooLarge, track);
    }
    decodeCells(cells, track, work, summary);
}

// Every track of a capture goes through this one interval buffer, so each must be decoded before
// the next is read.
FluxTrack fluxTrackOf(Workspace& work) {
    FluxTrack flux;
    flux.intervals = work.intervals;
    return flux;
}

void readScp(const CaptureInput& input, Workspace& work, Summary& summary) {
    ScpReader scp;
    if (!scp.open(input.data, input.size, summary.problems)) {
        return;
    }
    FluxTrack flux = fluxTrackOf(work);
    // The slot serves directly as the track index, and the second test keeps it inside the
    // per-track arrays.
    for (std::int32_t slot = 0; slot < scp.slots() && slot < kTrackCount; ++slot) {
        if (scp.readTrack(slot, flux, summary.problems)) {
            decodeFlux(flux, slot, work, summary);
        }
    }
}

void readHfe(const CaptureInput& input, Workspace& work, Summary& summary) {
    HfeReader hfe;
    if (!hfe.open(input.data, input.size, summary.problems)) {
        return;
    }
    CellTrack cells;
    cells.words = work.cells;
    for (std::int32_t track = 0; track < hfe.cylinders() * 2 && track < kTrackCount; ++track) {
        if (!hfe.readTrack(track, cells, summary.problems)) {
            continue;
        }
        summary.track[track].present = true;
        ++summary.tracks;
        if (cells.revolutions == 0) {
            summary.problems.add(ProblemKind::NoFlux, track);
            continue;
        }
        decodeCells(cells, track, work, summary);
    }
}

void readStreams(const CaptureInput& input, Workspace& work, Summary& summary) {
    // The format can also be detected from input.data alone, with no list of streams; no track is
    // read then.
    if (input.streams == nullptr) {
        return;
    }
    FluxTrack flux = fluxTrackOf(work);
    // In track order, whatever order the files came in.
    for (std::int32_t track = 0; track < kTrackCount; ++track) {
        for (std::int32_t i = 0; i < input.streamCount; ++i) {
            const StreamFile& file = input.streams[i];
            // When several files name the same track, the first in the list wins, because
            // decodeFlux has set present by the time the others are reached.
            if (file.track != track || summary.track[track].present) {
                continue;
            }
            readKryoFluxStream(file.data, file.size, track, flux, summary.problems);
            decodeFlux(flux, track, work, summary);
        }
    }
}

// Double-stepped when every even cylinder past 0 that holds IDs names half its
// number and no cylinder names its own.
bool doubleStepped(const Summary& summary) {
    std::int32_t halves = 0;
    // Begins at cylinder 2, since cylinder 0 is its own half and tells nothing. Cylinder 40 whose
    // first ID names 20 counts as evidence; one naming 40 settles the answer as false. Odd
    // cylinder 41 naming 20 is tolerated but not counted.
    for (std::int32_t t = 4; t < kTrackCount; ++t) {
        const TrackSummary& track = summary.track[t];
        if (track.idCount == 0) {
            continue;
        }
        const std::int32_t cylinder = t / 2;
        const std::int32_t named = track.ids[0].c;
        if (named == cylinder || (cylinder % 2 == 0 && named != cylinder / 2)) {
            return false;
        }
        halves += cylinder % 2 == 0 ? 1 : 0;
    }
    return halves > 0;
}

void mapTracks(Workspace& work, Summary& summary) {
    summary.doubleStepped = doubleStepped(summary);
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        // Keeps the side and doubles the cylinder: track 5 (cylinder 2, side 1) comes from 2 * 4 +
        // 1 = 9 (cylinder 4, side 1). Sources past the table become -1.
        const std::int32_t source = summary.doubleStepped ? (t / 2) * 4 + t % 2 : t;
        work.sourceTrack[t] = source < kTrackCount ? source : -1;
        const bool used = work.sourceTrack[t] >= 0 && summary.track[work.sourceTrack[t]].idCount > 0;
        // Judged by the cylinder as written, not as captured: a double-stepped disk whose last IDs
        // are on captured cylinder 78 ends at 39 and stays 2D.
        if (used && t / 2 > k2DCylinders && work.mediaType == kMedia2D) {
            work.mediaType = static_cast<std::uint8_t>(kMedia2DD);
        }
    }
}

// The capture's rate is most tracks' (an FM track 0 is not the disk's rate).
void summarizeCapture(Summary& summary, const Workspace& work) {
    summary.revolutions = work.revolutions;
    std::int32_t most = 0;
    for (const TrackSummary& t : summary.track) {
        if (summary.rpm == 0 && t.rpm > 0) {
            summary.rpm = t.rpm;
        }
        std::int32_t same = 0;
        for (const TrackSummary& u : summary.track) {
            // A track of unknown rate scores 0 and so can never win. On a tie the rate met first
            // stays, as the test below is strict.
            same += t.dataRateKbit > 0 && u.dataRateKbit == t.dataRateKbit ? 1 : 0;
        }
        if (same > most) {
            most = same;
            summary.dataRateKbit = t.dataRateKbit;
        }
    }
}

struct RevolutionTarget {
    RevolutionSink sink;
    void* context;
    std::int32_t revolution;
};

// A ByteSink has no argument for the revolution, so the context carries it along with the caller's
// own sink and context.
bool toRevolution(void* context, const std::uint8_t* data, std::int32_t length) {
    auto* target = static_cast<RevolutionTarget*>(context);
    return target->sink(target->context, target->revolution, data, length);
}

}  // namespace

const char* captureFormatName(CaptureFormat format) {
    switch (format) {
        case CaptureFormat::Scp:
            return "SCP";
        case CaptureFormat::Hfe:
            return "HFE";
        case CaptureFormat::KryoFlux:
            return "KryoFlux stream";
        case CaptureFormat::Unknown:
            break;
    }
    return "unknown";
}

CaptureFormat detectCapture(const std::uint8_t* data, std::int64_t size) {
    if (isScp(data, size)) {
        return CaptureFormat::Scp;
    }
    if (isHfe(data, size)) {
        return CaptureFormat::Hfe;
    }
    if (isKryoFluxStream(data, size)) {
        return CaptureFormat::KryoFlux;
    }
    return CaptureFormat::Unknown;
}

bool readCapture(const CaptureInput& input, Workspace& work, Summary& summary) {
    resetSummary(summary);
    resetWorkspace(work);
    // A list of streams settles the format without looking at input.data.
    summary.format = input.streams != nullptr ? CaptureFormat::KryoFlux : detectCapture(input.data, input.size);
    switch (summary.format) {
        case CaptureFormat::Scp:
            readScp(input, work, summary);
            break;
        case CaptureFormat::Hfe:
            readHfe(input, work, summary);
            break;
        case CaptureFormat::KryoFlux:
            readStreams(input, work, summary);
            break;
        case CaptureFormat::Unknown:
            summary.problems.add(ProblemKind::NotCapture, kNoTrack);
            return false;
    }
    summarizeCapture(summary, work);
    // Has to follow the reading of all tracks, since double-stepping is judged from the IDs of the
    // whole disk.
    mapTracks(work, summary);
    return true;
}

bool writeRevolution(Workspace& work, std::int32_t revolution, ByteSink sink, void* context) {
    std::int32_t used = 0;
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
        const std::int32_t source = work.sourceTrack[t];
        // A track with fewer revolutions than the capture's longest has a count of 0 here, and is
        // absent from the later images.
        const bool has = revolution >= 0 && revolution < kMaxRevolutions && source >= 0;
        const std::int32_t n = has ? work.count[source][revolution] : 0;
        // No two tracks share a source, so used never passes the number of stored records.
        work.writerTracks[t] = DiskWriterTrack{work.writerRecords + used, n};
        for (std::int32_t i = 0; i < n; ++i) {
            const DecodedRecord& r = work.records[work.first[source][revolution] + i];
            DiskWriterRecord& w = work.writerRecords[used++];
            // The data is pointed to, not copied, so work.data must stay unchanged until the write
            // returns.
            w = DiskWriterRecord{r.c,       r.h,       r.r,      r.n,
                                 r.density, r.deleted, r.status, r.length > 0 ? work.data + r.dataOffset : nullptr,
                                 r.length};
        }
    }
    DiskWriterHeader header;
    header.mediaType = work.mediaType;
    DiskWriter writer(sink, context);
    return writer.write(header, work.writerTracks);
}

// Delivers one complete disk image per revolution, in order. It stops at the first that fails,
// when the sink already has the earlier ones. A capture with no decoded revolution succeeds
// without a call to the sink.
bool convertCapture(const CaptureInput& input, Workspace& work, Summary& summary, RevolutionSink sink, void* context) {
    if (!readCapture(input, work, summary)) {
        return false;
    }
    for (std::int32_t k = 0; k < summary.revolutions; ++k) {
        RevolutionTarget target{sink, context, k};
        if (!writeRevolution(work, k, toRevolution, &target)) {
            return false;
        }
    }
    return true;
}

}  // namespace d88::flux
