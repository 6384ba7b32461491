#include "pralk/image_notes.h"

#include "engine/cut_file.h"
#include "engine/dump_agreement.h"
#include "engine/image_end.h"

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

void reportDumpMismatch(const DumpSet& dumps) {
    DumpDisagreement d{};
    if (!findDisagreement(dumps, d)) {
        return;
    }
    reportError("pralk: %s and %s differ in %d of the %d sectors both read cleanly: are they dumps of the same disk?\n",
                dumps.path(0), dumps.path(d.dump), static_cast<int>(d.differing), static_cast<int>(d.compared));
}

}  // namespace pralk
