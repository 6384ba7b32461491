// SPDX-License-Identifier: MIT
// From flux intervals to bit cells: the track's cell width found from its
// intervals, then a phase-locked loop that follows the drive's speed.
#ifndef D88_FLUX_CLOCK_RECOVERY_H
#define D88_FLUX_CLOCK_RECOVERY_H

#include <cstdint>

#include "d88/flux/flux_track.h"

namespace d88::flux {

// The nominal cell widths a disk can be read at, in ns: MFM at 250 and 500
// kbit/s (FM at 125 and 250 reads as every other cell of those), at 300 rpm and
// as a 360-rpm drive reads a 300-rpm disk; and FM's own cells at 125 kbit/s.
inline constexpr double kCellWidthsNs[] = {2000.0, 2000.0 * 300 / 360, 1000.0, 1000.0 * 300 / 360,
                                           4000.0, 4000.0 * 300 / 360};
// How far the short intervals may lie from a width's and still be read at it.
inline constexpr double kCellMatchBand = 0.15;

struct CellEstimate {
    double typicalShortNs = 0.0;  // the commonest of the shortest intervals
    double cellNs = 0.0;          // the nominal width it matches, 0 when none
};

// The cell width of a track from the intervals of its first whole revolution
// (or all of them when it has none).
CellEstimate estimateCell(const FluxTrack& flux);

// Runs the loop over every interval of `flux` at nominal width `cellNs` into
// `out` (its words the caller's), marking where each revolution begins. False
// when the cells do not fit in kMaxTrackCells: those that fit are there.
bool recoverCells(const FluxTrack& flux, double cellNs, CellTrack& out);

}  // namespace d88::flux

#endif
