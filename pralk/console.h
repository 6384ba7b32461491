// SPDX-License-Identifier: MIT
// The command's standard output and standard error: lines to stderr that keep
// their place among the lines of stdout, and the flush whose failure the run's
// status reports.
#ifndef PRALK_CONSOLE_H
#define PRALK_CONSOLE_H

namespace pralk {

// The command's name, which every line on standard error begins with.
inline constexpr const char* kProgram = "pralk";

// Flushes stdout. False when this or any earlier flush failed, with the errno of
// the first failure in `error`: lines lost on the way are lost for good.
bool flushStandardOutput(int& error);

// Writes a line to stderr after flushing stdout, so that both keep their order
// when they go to the same place.
[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

}  // namespace pralk

#endif
