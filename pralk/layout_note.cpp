// SPDX-License-Identifier: MIT
#include "pralk/layout_note.h"

#include "pralk/console.h"

namespace pralk {

void reportLayout(const LayoutVerdict& verdict, const char* path) {
    if (verdict.kind == LayoutKind::Plan) {
        return;
    }
    // Room for the longest note: three kinds of holding, each with a few ranges.
    char note[1024];
    renderLayoutNote(verdict, note, sizeof note);
    reportError("pralk: %s: %s\n", path, note);
}

}  // namespace pralk
