// SPDX-License-Identifier: MIT
#include "d88/flux/clock_recovery.h"

namespace d88::flux {

namespace {

// The loop's constants, as careful decoders set them: the period corrected by
// 5% of the phase error after a short run of zeros, held within 10% of the
// nominal width, and 60% of the phase error taken out at every transition.
constexpr double kPeriodGain = 0.05;
constexpr double kPeriodBand = 0.10;
constexpr double kPhaseGain = 0.60;
constexpr std::int32_t kPeriodZeros = 3;
// A longer stretch with no flux (an unformatted area) holds no data: it is
// given out as this many empty cells, so that it cannot fill the cells' room.
constexpr std::int64_t kMaxZeros = 1024;

constexpr std::int32_t kHistogramBins = 400;
constexpr double kBinNs = 50.0;
// A peak of the histogram counts when it holds this share of the intervals.
constexpr double kPeakShare = 0.03;

}  // namespace

CellEstimate estimateCell(const FluxTrack& flux) {
    std::int32_t from = 0;
    std::int32_t to = flux.count;
    if (flux.revolutions > 0) {
        from = flux.revolutionStart[0];
        to = flux.revolutionStart[1];
    }
    std::int32_t bins[kHistogramBins] = {};
    std::int32_t total = 0;
    for (std::int32_t i = from; i < to; ++i) {
        const double ns = flux.intervals[i] * flux.tickNs;
        const auto bin = static_cast<std::int64_t>(ns / kBinNs);
        if (bin < kHistogramBins) {
            ++bins[bin];
            ++total;
        }
    }
    CellEstimate estimate;
    if (total == 0) {
        return estimate;
    }
    const auto floor = static_cast<std::int32_t>(total * kPeakShare);
    std::int32_t b = 0;
    while (b < kHistogramBins && bins[b] <= floor) {
        ++b;
    }
    while (b + 1 < kHistogramBins && bins[b + 1] >= bins[b]) {
        ++b;
    }
    // The peak's centre of mass over its neighbours.
    double weight = 0;
    double sum = 0;
    for (std::int32_t k = b - 2; k <= b + 2; ++k) {
        if (k >= 0 && k < kHistogramBins) {
            weight += bins[k];
            sum += bins[k] * (k + 0.5) * kBinNs;
        }
    }
    estimate.typicalShortNs = sum / weight;
    const double measured = estimate.typicalShortNs / 2;
    double best = 0;
    for (double width : kCellWidthsNs) {
        const double off = measured > width ? measured / width - 1 : width / measured - 1;
        if (off <= kCellMatchBand &&
            (best == 0 || off < (measured > best ? measured / best - 1 : best / measured - 1))) {
            best = width;
        }
    }
    estimate.cellNs = best;
    return estimate;
}

bool recoverCells(const FluxTrack& flux, double cellNs, CellTrack& out) {
    const double low = cellNs * (1 - kPeriodBand);
    const double high = cellNs * (1 + kPeriodBand);
    double clock = cellNs;
    double phase = 0;  // time since the centre of the last cell given out
    std::int64_t pos = 0;
    std::int32_t rev = 0;
    bool fits = true;
    std::uint64_t* words = out.words;
    std::int64_t cleared = 0;  // words before it are zeroed
    out.revolutions = flux.revolutions;
    out.cellNs = cellNs;
    const double tick = flux.tickNs;
    for (std::int32_t i = 0; i < flux.count; ++i) {
        while (rev <= flux.revolutions && flux.revolutionStart[rev] == i) {
            out.revolutionStart[rev++] = pos;
        }
        phase += flux.intervals[i] * tick;
        if (phase < clock / 2) {
            continue;  // a second transition in the cell just given out
        }
        // Whole cells with no transition, then the one that holds it.
        auto zeros = static_cast<std::int64_t>((phase - clock / 2) / clock);
        phase -= static_cast<double>(zeros + 1) * clock;
        pos += zeros < kMaxZeros ? zeros : kMaxZeros;
        if (pos >= kMaxTrackCells) {
            fits = false;
            pos = kMaxTrackCells;
            break;
        }
        for (; cleared <= (pos >> 6); ++cleared) {
            words[cleared] = 0;
        }
        words[pos >> 6] |= std::uint64_t{1} << (63 - (pos & 63));
        ++pos;
        if (zeros <= kPeriodZeros) {
            clock += phase * kPeriodGain;
            clock = clock < low ? low : (clock > high ? high : clock);
        }
        phase -= phase * kPhaseGain;
    }
    while (rev <= flux.revolutions) {
        out.revolutionStart[rev++] = pos;
    }
    out.count = pos;
    for (; cleared < kCellWords && cleared <= (pos >> 6) + 1; ++cleared) {
        words[cleared] = 0;
    }
    out.revolutionNs = 0;
    if (flux.revolutions > 0) {
        double ns = 0;
        for (std::int32_t i = flux.revolutionStart[0]; i < flux.revolutionStart[1]; ++i) {
            ns += flux.intervals[i] * tick;
        }
        out.revolutionNs = ns;
    }
    return fits;
}

}  // namespace d88::flux
