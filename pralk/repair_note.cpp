// SPDX-License-Identifier: MIT
#include "pralk/repair_note.h"

#include "engine/render/repair_failure.h"
#include "pralk/console.h"

namespace pralk {

// The message is built in a buffer on the stack; the lambda adds the program's name and the
// arguments that reportRendered does not know.
void reportRepairFailure(const RepairResult& result, const DumpSet& dumps, const char* name) {
    char line[1024];
    reportRendered(line, sizeof line, [&](char* out, std::size_t size) {
        return describeRepairFailure(out, size, kProgram, result, dumps, name);
    });
}

}  // namespace pralk
