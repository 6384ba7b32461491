// SPDX-License-Identifier: MIT
// The words of the cut's line for a file it does not write: where its run begins
// and what is wrong there, as the cut judged it (engine/cut/skip_reason.h).
#ifndef ENGINE_RENDER_SKIP_NOTE_H
#define ENGINE_RENDER_SKIP_NOTE_H

#include <cstddef>

#include "engine/cut/skip_reason.h"

namespace pralk {

// Room for the longest note.
inline constexpr std::size_t kSkipNoteSize = 256;

// "its first sector, track 13 sector 1, holds only 100 of its 256 bytes", or
// with --salvage "none of its 68 sectors, track 13 sector 1 to ..., is on the
// disk", into out (size bytes, as snprintf); returns the length it needs.
std::size_t describeSkip(const SkipReason& reason, char* out, std::size_t size);

}  // namespace pralk

#endif
