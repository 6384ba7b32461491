// SPDX-License-Identifier: MIT
#include "engine/render/capture_lines.h"

#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// Both flags are tested first because a track may carry sectors of both encodings; asking for one
// alone would hide the other. With neither flag set the answer is "no sector".
const char* encodingWords(const d88::flux::TrackSummary& track) {
    if (track.mfm && track.fm) {
        return "MFM and FM";
    }
    return track.fm ? "FM" : (track.mfm ? "MFM" : "no sector");
}

// Sides alternate in the track number, so halving it gives the cylinder and the remainder the
// head: track 5 is cylinder 2, head 1. The casts make each argument the int that %d expects.
void addTrack(TextBuffer& text, std::int32_t t, const d88::flux::TrackSummary& track) {
    text.add("track %d (cylinder %d, head %d): %s %d kbit/s, %.1f rpm, %d IDs\n", static_cast<int>(t),
             static_cast<int>(t / 2), static_cast<int>(t % 2), encodingWords(track),
             static_cast<int>(track.dataRateKbit), track.rpm, static_cast<int>(track.idCount));
    // Each ID with the revolutions that read it cleanly of those read, eight a line.
    for (std::int32_t i = 0; i < track.idCount; ++i) {
        const d88::flux::IdSummary& id = track.ids[i];
        text.add("  %02X %02X %02X %02X %d/%d", id.c, id.h, id.r, id.n, static_cast<int>(id.cleanReads),
                 static_cast<int>(track.revolutions));
        // Ends a row after its eighth ID and after the last one, once even when both fall
        // together: ten IDs break after i = 7 and i = 9, eight only after i = 7. A track without
        // IDs gets no row.
        if (i % 8 == 7 || i + 1 == track.idCount) {
            text.add("\n");
        }
    }
    // These come on top of idCount, so the figure in the track's heading leaves them out.
    if (track.moreIds > 0) {
        text.add("  and %d IDs more\n", static_cast<int>(track.moreIds));
    }
}

void addProblems(TextBuffer& text, const char* program, const char* name, const d88::flux::Problems& problems) {
    // Scratch room lent to problemText again for each problem, so each text must be used before
    // the next pass.
    char line[256];
    for (std::int32_t i = 0; i < problems.count; ++i) {
        text.add("%s: %s: %s\n", program, name, d88::flux::problemText(problems.list[i], line, sizeof line));
    }
    if (problems.dropped > 0) {
        text.add("%s: %s: and %d problems more\n", program, name, static_cast<int>(problems.dropped));
    }
}

}  // namespace

std::size_t renderCaptureProblems(const char* program, const char* name, const d88::flux::Problems& problems, char* out,
                                  std::size_t size) {
    TextBuffer text(out, size);
    addProblems(text, program, name, problems);
    return text.length();
}

std::size_t renderCaptureDecoding(const char* program, const CaptureDecoding& met, char* out, std::size_t size) {
    TextBuffer text(out, size);
    // Leaves before addProblems, so problems still held in `met` are not said again.
    if (!met.decodedNow) {
        return 0;
    }
    addProblems(text, program, met.name.c_str(), met.problems);
    if (met.noRevolution) {
        text.add("%s: %s: %s\n", program, met.name.c_str(), kNoRevolution);
    }
    return text.length();
}

std::size_t renderCaptureSummary(const char* operand, const d88::flux::Summary& summary, char* out, std::size_t size) {
    TextBuffer text(out, size);
    text.add("%s: %s capture, %d tracks, %d revolutions, %.1f rpm, %d kbit/s\n", operand,
             d88::flux::captureFormatName(summary.format), static_cast<int>(summary.tracks),
             static_cast<int>(summary.revolutions), summary.rpm, static_cast<int>(summary.dataRateKbit));
    if (summary.doubleStepped) {
        text.add("read in a 96-tpi drive: cylinder 2k holds the disk's cylinder k\n");
    }
    // Walks every possible track and not just summary.tracks of them, as the present ones need not
    // be the lowest numbered.
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (summary.track[t].present) {
            addTrack(text, t, summary.track[t]);
        }
    }
    return text.length();
}

}  // namespace pralk
