// SPDX-License-Identifier: MIT
#include "pralk/image_notes.h"

#include <cstring>

#include "engine/inputs/dump_agreement.h"
#include "engine/inputs/image_end.h"
#include "pralk/console.h"

namespace pralk {

void reportCutShort(const DumpSet& dumps) {
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        CutShort cut{};
        if (!findCutShort(dumps.dump(k), cut)) {
            continue;
        }
        char note[192];
        renderCutShort(cut, note, sizeof note);
        reportError("pralk: %s: %s\n", dumps.path(k), note);
    }
}

bool reportDumpMismatch(const DumpSet& dumps) {
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    DumpDisagreement d{};
    const bool differ = findDisagreement(dumps, d);
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        reportError("pralk: cannot read %s: %s\n", dumps.path(failed),
                    std::strerror(dumps.dump(failed).ioErrors().lastErrno));
        return false;
    }
    if (!differ) {
        return true;
    }
    char note[kDisagreementNoteSize];
    renderDisagreement(dumps, d, note, sizeof note);
    reportError("pralk: %s\n", note);
    return true;
}

}  // namespace pralk
