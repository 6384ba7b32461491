// SPDX-License-Identifier: MIT
// Whether the dumps of a merge are dumps of one disk at all: two dumps of the same
// disk agree in the sectors both read cleanly, but for the odd one a drive read
// wrongly; dumps of two disks differ in most of them.
#ifndef ENGINE_INPUTS_DUMP_AGREEMENT_H
#define ENGINE_INPUTS_DUMP_AGREEMENT_H

#include <cstddef>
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

// Room for the line below with two paths of PATH_MAX (4096) bytes each.
inline constexpr std::size_t kDisagreementNoteSize = 2 * 4096 + 128;

// "A and B differ in 251 of the 251 sectors both read cleanly: are they dumps of
// the same disk?", as snprintf writes it.
std::size_t renderDisagreement(const DumpSet& dumps, const DumpDisagreement& d, char* out, std::size_t size);

}  // namespace pralk

#endif
