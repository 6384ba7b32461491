// SPDX-License-Identifier: MIT
// The check's result as one JSON object, for scripts and archives: the image and
// its disk, what the one-line verdicts say, every file with its state and the
// byte ranges that are not clean, and every sector the plan reads with its ID,
// state and record flags. Built on the check's data, never on its text; the
// state words are the report's own.
#ifndef ENGINE_RENDER_CHECK_JSON_H
#define ENGINE_RENDER_CHECK_JSON_H

#include <cstdint>

#include "engine/check/check.h"
#include "engine/support/json_writer.h"

namespace pralk {

// Raised when a field changes meaning or goes away; new fields may come without.
inline constexpr std::int32_t kCheckJsonSchema = 1;

// `result` as checkDumps left it for `dumps` (the same set, each dump still open
// with its disk selected): one object, no line end.
void writeCheckJson(const DumpSet& dumps, const CheckResult& result, JsonWriter& out);

// An image that was not checked: `problem` a word for why (kNotD88Problem,
// "cannot-open", ...) and `reason` its details (the system's words, or why the
// file is not a D88 image), or nullptr. `image` is the reader it was opened
// into: what it found of the file (its disks, its size) is given where known.
inline constexpr const char* kNotD88Problem = "not-d88";
struct RefusedImage {
    const char* path;
    std::int32_t disk;
    const char* problem;
    const char* reason;
    const d88::D88Image* image;
    bool salvage = false;  // the run's --salvage, which the object says as a checked one does
};
void writeRefusedJson(const RefusedImage& refused, JsonWriter& out);

// A sector's address as the members "track", "c", "h", "r" and "n" of the
// object being written: the one form of every object that names a sector.
void writeSectorAddress(const SectorAddress& a, JsonWriter& out);

}  // namespace pralk

#endif
