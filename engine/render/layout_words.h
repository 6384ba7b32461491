// SPDX-License-Identifier: MIT
// The words for a disk not laid out as the plan reads it, or blank: the tracks
// laid out otherwise and what they hold, from the verdict of engine/plan/layout.h.
#ifndef ENGINE_RENDER_LAYOUT_WORDS_H
#define ENGINE_RENDER_LAYOUT_WORDS_H

#include <cstddef>

#include "engine/plan/layout.h"

namespace pralk {

// What `held` says, as "26 sectors of 256 bytes", into out (size bytes, as
// snprintf); returns the length it needs.
std::size_t renderHolding(const TrackHolding& held, char* out, std::size_t size);

// The sentence to say of a disk that is not Plan, without a program name or a
// line end: the tracks laid out otherwise (the first few and a count) and what
// they hold, or that the disk looks blank and its fill byte. Empty for Plan. As
// snprintf: NUL-terminated when size > 0, returns the length the text needs.
std::size_t renderLayoutNote(const LayoutVerdict& verdict, char* out, std::size_t size);

// A few words for a line that names the image: "laid out otherwise", "blank", or
// nullptr for Plan.
const char* layoutWords(LayoutKind kind);

}  // namespace pralk

#endif
