// SPDX-License-Identifier: MIT
// Whether the selected disk is laid out as the plan reads it, judged from the
// records its tracks hold rather than from its media byte, which dumping tools
// often set wrongly; and whether it is a formatted disk with nothing on it. Plain
// data, for the cut, the check and any other front end; its words are
// engine/render/layout_words.h's.
#ifndef ENGINE_PLAN_LAYOUT_H
#define ENGINE_PLAN_LAYOUT_H

#include <cstdint>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "engine/plan/plan.h"

namespace pralk {

enum class LayoutKind : std::uint8_t {
    Plan,   // every track the plan reads holds its sectors as the plan numbers them
    Other,  // some track the plan reads holds more sectors, or sectors of another size
    Blank,  // laid out as the plan expects, but every byte of its sectors is the same
};

// The records a track holds under its own cylinder and head (C = track / 2,
// H = track mod 2); records with other IDs are left out.
struct TrackHolding {
    std::int32_t sectors;    // how many
    std::int32_t sizeBytes;  // their size, 128 << N; 0 when they are not all one size
    std::int32_t lowR;       // their lowest and highest sector numbers
    std::int32_t highR;
    bool planReadable;  // one of them has an ID a run of the plan asks for
};

struct LayoutVerdict {
    LayoutKind kind;
    std::int32_t otherCount;              // tracks the plan reads that are laid out otherwise
    bool other[d88::kTrackCount];         // which ones
    TrackHolding held[d88::kTrackCount];  // what each track the plan reads holds
    std::uint8_t fill;                    // Blank: the byte every sector of the plan holds
};

// Whether the plan reads a sector of `track`.
bool planReadsTrack(std::int32_t track);

// Judges the selected disk of `image`: reads the record headers of every track
// the plan reads, and the plan's sectors only as far as the first byte that
// differs from the first. False when a read of the image failed: the verdict is
// then Plan, for nothing can be said of what was not read.
bool judgeLayout(d88::D88Image& image, LayoutVerdict& verdict);

// The first track laid out otherwise that the run of `file` reaches, as the plan
// steps it; -1 when there is none.
std::int32_t otherTrackOfRun(const LayoutVerdict& verdict, const PlanFile& file);

}  // namespace pralk

#endif
