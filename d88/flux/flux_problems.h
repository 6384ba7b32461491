// SPDX-License-Identifier: MIT
// What went wrong reading a capture, each a line a front end can print: the
// readers say it here and read on with what they have.
#ifndef D88_FLUX_FLUX_PROBLEMS_H
#define D88_FLUX_FLUX_PROBLEMS_H

#include <cstdint>

#include "d88/export.h"

namespace d88::flux {

enum class ProblemKind : std::uint8_t {
    NotCapture,           // no format's signature, or a header that does not hold
    CutShort,             // the file ends inside a table, a track or a revolution
    ChecksumMismatch,     // value: the checksum stored, value2: the one computed
    NoFlux,               // a track listed with no flux, or no whole revolution
    NoSector,             // flux, but no sector ID read cleanly on it
    ImpossibleIntervals,  // value: the typical short interval in ns, near no data rate
    TooLarge,             // more than the workspace holds; the rest is not read
    StreamError,          // a KryoFlux stream that ended with an error; value: its code
    UnsupportedCells,     // an SCP flux word width other than 16 bits; value: the width
};

inline constexpr std::int32_t kNoTrack = -1;
inline constexpr std::int32_t kMaxProblems = 64;

struct Problem {
    ProblemKind kind = ProblemKind::NotCapture;
    std::int32_t track = kNoTrack;  // track index (cylinder x 2 + head), or kNoTrack for the file
    std::int64_t value = 0;
    std::int64_t value2 = 0;
};

struct Problems {
    Problem list[kMaxProblems];
    std::int32_t count = 0;
    std::int32_t dropped = 0;  // said past kMaxProblems

    void add(ProblemKind kind, std::int32_t track, std::int64_t value = 0, std::int64_t value2 = 0);
    D88_EXPORT bool has(ProblemKind kind) const;
};

// One line, no newline, such as "track 12: no sector ID read cleanly"; writes
// at most `size` bytes with the NUL and returns `out`.
D88_EXPORT const char* problemText(const Problem& problem, char* out, std::int32_t size);

}  // namespace d88::flux

#endif
