// SPDX-License-Identifier: MIT
// Reads the input as a flux capture, decodes it and writes each revolution as a
// D88 disk, then checks what the reader promises: problems and summary within
// their bounds, no more clean reads of an ID than reads of it, and every
// revolution one D88 disk the reader opens and walks.
//
// Input: a first byte whose bit 0 says how the rest is taken. Clear: the rest
// is one file (SCP, HFE). Set: a KryoFlux stream set, the next byte giving the
// number of streams (1 to 8), each then a track byte, a 24-bit little-endian
// length and that many bytes (fewer where the input ends).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "d88/d88_image.h"
#include "d88/flux/flux_capture.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr std::int32_t kMaxStreams = 8;
constexpr std::size_t kStreamHeader = 4;  // the track, then the length's three bytes

using Disks = std::vector<std::vector<std::uint8_t>>;

bool collect(void* context, std::int32_t revolution, const std::uint8_t* data, std::int32_t length) {
    auto& disks = *static_cast<Disks*>(context);
    FUZZ_CHECK(revolution >= 0 && revolution < d88::flux::kMaxRevolutions);
    if (disks.size() <= static_cast<std::size_t>(revolution)) {
        disks.resize(static_cast<std::size_t>(revolution) + 1);
    }
    auto& disk = disks[static_cast<std::size_t>(revolution)];
    disk.insert(disk.end(), data, data + length);
    return true;
}

// The stream set the input describes, pointing into it.
std::int32_t splitStreams(const std::uint8_t* data, std::size_t size, d88::flux::StreamFile (&out)[kMaxStreams]) {
    if (size < 2) {
        return 0;
    }
    const std::int32_t wanted = data[1] % kMaxStreams + 1;
    std::size_t at = 2;
    std::int32_t count = 0;
    while (count < wanted && at + kStreamHeader <= size) {
        const std::size_t length = data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16);
        const std::size_t start = at + kStreamHeader;
        const std::size_t taken = length < size - start ? length : size - start;
        out[count++] = {data[at], data + start, static_cast<std::int64_t>(taken)};
        at = start + taken;
    }
    return count;
}

void checkSummary(const d88::flux::Summary& s) {
    FUZZ_CHECK(s.revolutions >= 0 && s.revolutions <= d88::flux::kMaxRevolutions);
    FUZZ_CHECK(s.tracks >= 0 && s.tracks <= d88::kTrackCount);
    FUZZ_CHECK(s.problems.count >= 0 && s.problems.count <= d88::flux::kMaxProblems);
    char line[256];
    for (std::int32_t i = 0; i < s.problems.count; ++i) {
        const char* text = d88::flux::problemText(s.problems.list[i], line, sizeof line);
        FUZZ_CHECK(text == line && std::memchr(line, '\0', sizeof line) != nullptr);
    }
    for (const d88::flux::TrackSummary& t : s.track) {
        if (!t.present) {
            continue;
        }
        FUZZ_CHECK(t.revolutions >= 0 && t.revolutions <= d88::flux::kMaxRevolutions);
        FUZZ_CHECK(t.idCount >= 0 && t.idCount <= d88::flux::kMaxTrackIds);
        for (std::int32_t i = 0; i < t.idCount; ++i) {
            FUZZ_CHECK(t.ids[i].cleanReads >= 0 && t.ids[i].cleanReads <= t.ids[i].reads);
            FUZZ_CHECK(t.ids[i].reads <= t.revolutions);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Tens of megabytes: made once, off the stack.
    static const std::unique_ptr<d88::flux::Workspace> work = std::make_unique<d88::flux::Workspace>();
    static const std::unique_ptr<d88::flux::Summary> summary = std::make_unique<d88::flux::Summary>();
    static Disks disks;
    disks.clear();
    d88::flux::StreamFile streams[kMaxStreams];
    d88::flux::CaptureInput input;
    if (size > 0 && (data[0] & 1) != 0) {
        input.streams = streams;
        input.streamCount = splitStreams(data, size, streams);
    } else if (size > 0) {
        input.data = data + 1;
        input.size = static_cast<std::int64_t>(size - 1);
    }
    const bool converted = d88::flux::convertCapture(input, *work, *summary, collect, &disks);
    checkSummary(*summary);
    if (!converted) {
        return 0;
    }
    FUZZ_CHECK(static_cast<std::int32_t>(disks.size()) == summary->revolutions);
    for (auto& disk : disks) {
        fuzz::walkTranslatedDisk(disk);
    }
    return 0;
}
