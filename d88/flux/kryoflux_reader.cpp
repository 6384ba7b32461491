// SPDX-License-Identifier: MIT
#include "d88/flux/kryoflux_reader.h"

#include <cstdlib>
#include <cstring>

namespace d88::flux {

// Turns a KryoFlux stream into flux intervals in ticks, with the interval at which each revolution
// starts. readKryoFluxStream walks the same bytes twice: the first pass gathers the index
// positions, the sample clock and how the stream ended, the second stores the intervals and
// matches them to those positions. Positions count in-band bytes only, so both passes must step
// over the out-of-band blocks alike, which is why they share walk. Telling a stream by its first
// bytes and a track by its file name are separate helpers that need no scan.
bool isKryoFluxStream(const std::uint8_t* data, std::int64_t size) {
    return size >= kKfOutOfBandHeader && data[0] == kKfOutOfBand &&
           (data[1] == kKfStreamInfo || data[1] == kKfInfo || data[1] == kKfIndex);
}

std::int32_t kryoFluxTrackOfName(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    if (std::strncmp(name, "track", 5) != 0) {
        return -1;
    }
    const char* p = name + 5;
    std::int32_t cylinder = 0;
    std::int32_t digits = 0;
    // At most three digits are taken; a fourth then fails the test for the dot below.
    for (; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits) {
        cylinder = cylinder * 10 + (*p - '0');
    }
    // The tests run left to right, so p + 2 is looked at only once p[1] is known to be a digit and
    // not the end of the string. "track41.1.raw" passes and gives 41 x 2 + 1 = 83.
    if (digits == 0 || p[0] != '.' || (p[1] != '0' && p[1] != '1') || std::strcmp(p + 2, ".raw") != 0) {
        return -1;
    }
    return cylinder * 2 + (p[1] - '0');
}

namespace {

// The sample clock from an information text's "sck=" when it gives one.
double sampleClockOf(const std::uint8_t* text, std::int32_t length, double current) {
    char buffer[256];
    // The text carries its length and need not end in a NUL, so it is copied, up to 255 bytes,
    // with one added for strstr and strtod.
    const std::int32_t n = length < 255 ? length : 255;
    std::memcpy(buffer, text, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    const char* at = std::strstr(buffer, "sck=");
    if (at == nullptr) {
        return current;
    }
    const double hz = std::strtod(at + 4, nullptr);
    // A number that does not parse comes back as 0 and falls outside the range, so the clock in
    // use stays.
    return hz > 1e6 && hz < 1e9 ? hz : current;
}

// What one walk learns. Indexes are appended, so each walk needs a fresh one; the clock keeps its
// default unless an information block gives another.
struct StreamScan {
    std::int64_t indexPosition[kKfMaxIndexes] = {};
    std::int32_t indexes = 0;
    bool moreIndexes = false;
    bool cut = false;
    bool ended = false;  // the end-of-file block came
    std::int64_t endResult = 0;
    double sampleHz = kKfSampleClockHz;
};

// The out-of-band blocks: where each index comes in the stream, the clock, how
// the stream ended. Calls `flux(position, value)` for every flux when given.
template <typename Flux>
void walk(const std::uint8_t* data, std::int64_t size, StreamScan& scan, Flux&& flux) {
    std::int64_t i = 0;
    std::int64_t position = 0;  // counts flux and skip bytes only
    std::uint32_t overflow = 0;
    while (i < size) {
        const std::uint8_t b = data[i];
        std::int64_t length = 1;
        if (b <= kKfFlux2Last || b == kKfFlux3) {
            length = b == kKfFlux3 ? 3 : 2;
            // A value the file's end splits is not passed on; the walk stops with what it has
            // delivered.
            if (i + length > size) {
                scan.cut = true;
                return;
            }
            const std::uint32_t v = b == kKfFlux3 ? (static_cast<std::uint32_t>(data[i + 1]) << 8) | data[i + 2]
                                                  : (static_cast<std::uint32_t>(b) << 8) | data[i + 1];
            flux(position, overflow + v);
            overflow = 0;
        } else if (b >= kKfNop1 && b <= kKfNop3) {
            // The three skip codes are 1, 2 and 3 bytes long, and all of those bytes count towards
            // the stream position.
            length = b - kKfNop1 + 1;
            if (i + length > size) {
                scan.cut = true;
                return;
            }
        } else if (b == kKfOverflow16) {
            overflow += 0x10000u;
        } else if (b == kKfOutOfBand) {
            // Tested before the full header is asked for, so a file that stops right after these
            // two bytes still counts as ended.
            if (i + 2 <= size && data[i + 1] == kKfEnd) {
                scan.ended = true;
                return;  // its size field means nothing
            }
            if (i + kKfOutOfBandHeader > size) {
                scan.cut = true;
                return;
            }
            const std::uint8_t type = data[i + 1];
            const std::int64_t body =
                static_cast<std::int64_t>(data[i + 2]) | (static_cast<std::int64_t>(data[i + 3]) << 8);
            const std::uint8_t* p = data + i + kKfOutOfBandHeader;
            // The body must lie wholly in the file before any of its fields is read through p.
            if (i + kKfOutOfBandHeader + body > size) {
                scan.cut = true;
                return;
            }
            if (type == kKfIndex && body >= kKfIndexBody) {
                if (scan.indexes < kKfMaxIndexes) {
                    scan.indexPosition[scan.indexes++] = readU32Le(p);
                } else {
                    scan.moreIndexes = true;
                }
            } else if (type == kKfStreamEnd && body >= kKfStreamEndBody) {
                scan.endResult = readU32Le(p + 4);
            } else if (type == kKfInfo) {
                scan.sampleHz = sampleClockOf(p, static_cast<std::int32_t>(body), scan.sampleHz);
            }
            i += kKfOutOfBandHeader + body;
            continue;  // out of band: no stream position
        } else {
            flux(position, b);
            overflow = 0;
        }
        i += length;
        position += length;
    }
}

}  // namespace

void readKryoFluxStream(const std::uint8_t* data, std::int64_t size, std::int32_t track, FluxTrack& out,
                        Problems& problems) {
    out.count = 0;
    out.revolutions = 0;
    out.truncated = false;
    StreamScan scan;
    // Only the scan is wanted here; the flux is thrown away.
    walk(data, size, scan, [](std::int64_t, std::uint32_t) {});
    // A 25 MHz clock, for example, gives ticks of 40 ns.
    out.tickNs = 1e9 / scan.sampleHz;
    // The index block names the flux after the one the index came in: that one
    // begins the revolution.
    std::int32_t next = 0;
    std::int32_t starts[kKfMaxIndexes] = {};
    StreamScan again;
    walk(data, size, again, [&](std::int64_t position, std::uint32_t value) {
        // A loop, since several indexes may have positions at or before the same flux.
        while (next < scan.indexes && scan.indexPosition[next] <= position) {
            starts[next++] = out.count > 0 ? out.count - 1 : 0;
        }
        if (out.count == kMaxTrackFlux) {
            out.truncated = true;
            // Leaves only the callback: the walk goes on to the end of the stream.
            return;
        }
        out.intervals[out.count++] = value;
    });
    while (next < scan.indexes) {
        starts[next++] = out.count;  // an index after the last flux
    }
    // A whole revolution lies between two indexes, so 6 indexes make 5 revolutions, and one index
    // or none makes 0.
    const std::int32_t revolutions = scan.indexes > 0 ? scan.indexes - 1 : 0;
    // Runs to k == revolutions because the last entry is the end of the last revolution.
    // revolutionStart has kMaxRevolutions + 1 entries, so kKfMaxIndexes must not be larger than
    // that.
    for (std::int32_t k = 0; k <= revolutions && scan.indexes > 0; ++k) {
        out.revolutionStart[k] = starts[k];
    }
    out.revolutions = revolutions;
    if (out.truncated) {
        // Only revolutions that end inside what was kept.
        while (out.revolutions > 0 && out.revolutionStart[out.revolutions] >= out.count) {
            --out.revolutions;
        }
    }
    // A stream without its end block counts as cut short even when its last block is whole; the
    // intervals read so far stay in `out`.
    if (scan.cut || !scan.ended) {
        problems.add(ProblemKind::CutShort, track);
    }
    if (scan.endResult != 0) {
        problems.add(ProblemKind::StreamError, track, scan.endResult);
    }
    if (out.truncated || scan.moreIndexes) {
        problems.add(ProblemKind::TooLarge, track);
    }
}

}  // namespace d88::flux
