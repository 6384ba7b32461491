// SPDX-License-Identifier: MIT
// The line pralk says on standard error of a disk that is not laid out as the plan
// reads it, or is blank, before the first file or the check's report.
#ifndef PRALK_LAYOUT_NOTE_H
#define PRALK_LAYOUT_NOTE_H

#include "engine/plan/layout.h"

namespace pralk {

// "pralk: IMAGE: NOTE" for a verdict that is not Plan; nothing for Plan.
void reportLayout(const LayoutVerdict& verdict, const char* path);

}  // namespace pralk

#endif
