// SPDX-License-Identifier: MIT
// Whether the dumps of a merge are dumps of one disk at all: two dumps of the same
// disk agree in the sectors both read cleanly, but for the odd one a drive read
// wrongly; dumps of two disks differ in most of them.
#ifndef ENGINE_INPUTS_DUMP_AGREEMENT_H
#define ENGINE_INPUTS_DUMP_AGREEMENT_H

#include <cstdint>

#include "engine/plan/sector_read.h"

namespace pralk {

// Fewer sectors read cleanly by both say too little to judge by.
inline constexpr std::int32_t kFewestCompared = 8;

struct DumpDisagreement {
    std::int32_t dump;       // the later dump
    std::int32_t compared;   // the plan's sectors it and the first dump both read cleanly
    std::int32_t differing;  // those of them whose bytes differ
};

// Compares each dump after the first with the first, over the sectors the plan
// reads, and gives the first that differs from it in most of the sectors both read
// cleanly (at least kFewestCompared of them). False when none does, or for one dump.
bool findDisagreement(const DumpSet& dumps, DumpDisagreement& out);

}  // namespace pralk

#endif
