// SPDX-License-Identifier: MIT
#include "pralk/repair_note.h"

#include "engine/render/repair_failure.h"
#include "pralk/console.h"

namespace pralk {

void reportRepairFailure(const RepairResult& result, const DumpSet& dumps, const char* name) {
    char line[1024];
    if (describeRepairFailure(line, sizeof line, kProgram, result, dumps, name) > 0) {
        reportError("%s", line);
    }
}

}  // namespace pralk
