// SPDX-License-Identifier: MIT
// Where each file of the plan lies, written out here apart from the engine's
// table, so that the two check each other: its first track and sector and its
// length. With 16 sectors of 256 bytes a track, a run goes on at sector 1 of
// the next track after sector 16.
#ifndef TESTS_PLAN_FILES_H
#define TESTS_PLAN_FILES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace d88test {

struct PlanFileAt {
    std::string name;
    int track;
    int r;
    std::size_t length;
};

inline const std::vector<PlanFileAt> kPlanFiles = {
    {"DRIVER", 1, 1, 4096},  {"PROG", 2, 1, 16128},  {"PCMDAT", 13, 1, 17408}, {"MUS00", 20, 1, 6144},
    {"MUS01", 21, 9, 3072},  {"MUS02", 22, 5, 2048}, {"MUS03", 22, 13, 1792},  {"MUS04", 23, 4, 1536},
    {"MUS05", 23, 10, 3072}, {"MUS06", 24, 6, 2048}, {"MUS07", 24, 14, 1536},  {"MUS08", 25, 4, 1280},
    {"MUS09", 25, 9, 2048},  {"MUS10", 26, 1, 2048},
};

inline const PlanFileAt& planFileNamed(const std::string& name) {
    return *std::find_if(kPlanFiles.begin(), kPlanFiles.end(), [&](const PlanFileAt& f) { return f.name == name; });
}

}  // namespace d88test

#endif
