// SPDX-License-Identifier: MIT
#include "pralk/layout_note.h"

#include "engine/render/image_lines.h"
#include "pralk/console.h"

namespace pralk {

void reportLayout(const LayoutVerdict& verdict, const char* path) {
    // A buffer of the call's own, unlike the static one that the reports in image_notes.cpp share.
    char line[1280];
    reportRendered(line, sizeof line,
                   [&](char* out, std::size_t size) { return renderLayoutLine(kProgram, path, verdict, out, size); });
}

}  // namespace pralk
