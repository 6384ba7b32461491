// SPDX-License-Identifier: MIT
// The put's plan as one JSON object, for --check --json --put: each file's
// outcome with the sectors it changes, what of it stays as on the disk and why
// it is refused; why OUT would not be written; and whether the put would write.
// In the check's style: every object of a kind has the same keys, and what does
// not apply is null. Made from the plan's data; the words of its messages are
// those of the put's lines.
#ifndef ENGINE_RENDER_PUT_JSON_H
#define ENGINE_RENDER_PUT_JSON_H

#include <cstdint>
#include <string>

#include "d88/d88_image.h"
#include "engine/support/json_writer.h"
#include "engine/writers/put.h"
#include "engine/writers/put_files.h"
#include "engine/writers/put_write.h"

namespace pralk {

// Raised when a field changes meaning or goes away; new fields may come without.
inline constexpr std::int32_t kPutJsonSchema = 1;

// What the put was given, beside its plan.
struct PutJsonRun {
    const char* image;                 // IMAGE, as messages name it
    std::int32_t disk;                 // the disk put into
    const char* out;                   // OUT
    const char* dir;                   // DIR, "." for the current folder
    const PutInputs* inputs;           // the files DIR holds, with their paths
    const PutWriteResult* outFailure;  // why OUT cannot be written; nullptr when it can
};

// The object for `plan`, planned on the selected disk of `image` (whose records
// name the changed sectors); nullptr when DIR holds none of the files, which is
// not planned. No line end.
void writePutJson(const PutJsonRun& run, d88::D88Image& image, const PutPlan* plan, JsonWriter& out);

// The same object as one line, its end included.
std::string putJson(const PutJsonRun& run, d88::D88Image& image, const PutPlan* plan);

}  // namespace pralk

#endif
