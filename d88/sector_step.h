// SPDX-License-Identifier: MIT
// The next sector of a run that crosses track and side boundaries.
#ifndef D88_SECTOR_STEP_H
#define D88_SECTOR_STEP_H

#include <cstdint>

namespace d88 {

// Steps (track, c, h, r) to the next sector of a run on a disk whose tracks
// number their sectors first to last: the next number, and past `last` the
// first of the next track, which is side 1 of the same cylinder after side 0
// and side 0 of the next cylinder after any other. A run that starts past
// `last` never wraps.
constexpr void stepSector(std::int32_t& track, std::int32_t& c, std::int32_t& h, std::int32_t& r, std::int32_t first,
                          std::int32_t last) {
    if (r != last) {
        ++r;
        return;
    }
    ++track;
    r = first;
    if (h == 0) {
        h = 1;
    } else {
        h = 0;
        ++c;
    }
}

}  // namespace d88

#endif
