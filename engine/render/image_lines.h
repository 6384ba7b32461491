// SPDX-License-Identifier: MIT
// The lines said of the images before a cut's first file or a check's report:
// images cut short, dumps that look like dumps of different disks, a read that
// failed while judging, a disk laid out otherwise than the plan reads or blank.
#ifndef ENGINE_RENDER_IMAGE_LINES_H
#define ENGINE_RENDER_IMAGE_LINES_H

#include <cstddef>

#include "engine/inputs/dump_agreement.h"
#include "engine/plan/layout.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// Each line written into out (size bytes, cut short when it does not fit),
// "PROGRAM: " first and with its line end; each returns the length the whole text
// needs, as snprintf does.

// "PROGRAM: DUMP: the image is cut short: ..." for each dump whose file ends inside its disk.
std::size_t renderCutShortLines(const char* program, const DumpSet& dumps, char* out, std::size_t size);

// Room for any one of these lines.
inline constexpr std::size_t kImageLineSize = kDisagreementNoteSize + 64;

// "PROGRAM: A and B differ in ...": the dumps' disagreement found by findDisagreement.
std::size_t renderDisagreementLine(const char* program, const DumpSet& dumps, const DumpDisagreement& d, char* out,
                                   std::size_t size);

// "PROGRAM: cannot read PATH: REASON" for a read that failed with errno `error`.
std::size_t renderReadFailureLine(const char* program, const char* path, int error, char* out, std::size_t size);

// "PROGRAM: IMAGE: NOTE" for a disk not laid out as the plan reads it; empty for Plan.
std::size_t renderLayoutLine(const char* program, const char* path, const LayoutVerdict& verdict, char* out,
                             std::size_t size);

}  // namespace pralk

#endif
