// SPDX-License-Identifier: MIT
// Telling a D88 disk, however damaged, from a file of another kind: the one rule
// the command, its check and the page apply before they cut or check anything.
#ifndef ENGINE_INPUTS_IMAGE_KIND_H
#define ENGINE_INPUTS_IMAGE_KIND_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// What a run writes of a file, and so what makes a disk with a damaged header
// still a D88 disk: a plain cut (or check) writes a file whose run delivers its
// first unit whole; --salvage one of whose bytes the run holds any.
enum class RescueRule : std::uint8_t { FirstUnit, AnyByte };

// nullptr when the selected disk of `image` is a D88 disk: its header is one a
// D88 writer makes and the tracks it names are in the file (or it names none, a
// blank disk), or some file of the plan can be cut from it by `rule`, whatever
// its header holds. Otherwise why it is not one, in a few words ("its track table
// points outside the disk"). Reads at most a track's first record, or the first
// sector of each run of the plan (every sector of every run for AnyByte).
const char* notD88Reason(d88::D88Image& image, RescueRule rule = RescueRule::FirstUnit);

// Whether the dumps of a merge, each sector read as the merge reads it, give
// some file by `rule`. A dump refused alone does not stop a merge for which they
// do: its header is damaged, and whatever it holds takes part.
bool dumpsGiveAFile(const DumpSet& dumps, RescueRule rule);

}  // namespace pralk

#endif
