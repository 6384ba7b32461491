// SPDX-License-Identifier: MIT
// A wrong command line, answered as GNU tools answer one: the usage line, one line
// naming what is wrong, and where to read more.
#ifndef PRALK_USAGE_ERROR_H
#define PRALK_USAGE_ERROR_H

#include <getopt.h>

#include <cstddef>

namespace pralk {

// What a wrong command line has always been answered with, first.
inline constexpr const char* kUsage = "Usage: pralk [d88file]\n";

// Writes the usage line, "pralk: " and the problem, and the pointer to --help on
// stderr; returns the status, 1.
[[gnu::format(printf, 1, 2)]] int refuseCommandLine(const char* problem, ...);

// The problem with the option that getopt_long refused in `word`: unknown,
// ambiguous (a prefix of several of `longOptions`), given a value it does not
// take, or missing its value. `shortOption` is getopt's optopt.
int refuseOption(const char* word, int shortOption, bool missingValue, const option* longOptions);

// The operands when they do not fit the options: none, or several without
// --merge or --check. `lastValueOf` names the option that took the command
// line's last word as its value, if one did (`pralk --disk sample.d88`).
int refuseOperands(int operands, const char* lastValueOf, const char* lastWord);

// An output option's value that names no image: empty, or a word that begins
// with '-' and is not "-" itself, which is refused as no value at all, since it
// is most likely the next option taken as one (`--put -C DIR`).
int refuseImageName(const char* option, const char* value);

// Options given together that do not go together: `what`, then, when any of
// `given` (count of them, nullptr for each option not given) is there, `joiner`
// and those that are, "A", "A or B", "A, B or C".
int refuseCombination(const char* what, const char* const* given, std::size_t count, const char* joiner);
template <std::size_t N>
int refuseCombination(const char* what, const char* const (&given)[N], const char* joiner) {
    return refuseCombination(what, given, N, joiner);
}

// -d's text when it is no disk number: digits too many for one, or not digits.
int refuseDiskNumber(const char* text);

}  // namespace pralk

#endif
