// SPDX-License-Identifier: MIT
// The command line of pralk.
#ifndef PRALK_OPTIONS_H
#define PRALK_OPTIONS_H

#include <cstdint>

#include "engine/plan/sector_read.h"
#include "engine/support/safe_file.h"

namespace pralk {

enum class ColorMode { Auto, Never, Always };

struct Options {
    // The operands: one image; with --check several (a collection); with --merge
    // the dumps of one disk (at most kMaxDumps), the first one first. "-" is
    // standard input.
    const char* const* images = nullptr;  // into argv
    std::int32_t imageCount = 0;
    const char* directory = nullptr;  // nullptr: the current directory
    std::int32_t disk = 0;
    bool diskGiven = false;          // -d was given: a repair writes that disk alone
    bool check = false;              // report what a cut would give instead of cutting
    bool merge = false;              // every operand is a dump of the same disk
    bool salvage = false;            // a run goes on past a missing or short sector
    bool json = false;               // the check as JSON, one object on a line for each image
    const char* repairTo = nullptr;  // --repair-to: the image the merged disk goes to, instead of a cut
    // --put=OUT: the copy of the image to write, with the files of DIR put back.
    const char* put = nullptr;
    ColorMode color = ColorMode::Auto;
    // --sync: each file on the disk before it replaces its name
    Durability durability = Durability::Cached;
};

// parseOptions' answer when the run goes on.
inline constexpr int kRunOn = -1;

// Reads argv into `options`. Returns kRunOn, or the exit status of a run that ends
// here: after --help or --version, or a wrong command line, already reported.
int parseOptions(int argc, char** argv, Options& options);

}  // namespace pralk

#endif
