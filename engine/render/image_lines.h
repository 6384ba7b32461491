// SPDX-License-Identifier: MIT
// The lines said of the images before a cut's first file or a check's report:
// images cut short, dumps that look like dumps of different disks, a read that
// failed while judging, a disk laid out otherwise than the plan reads or blank,
// and what the check says of an image's format; and the notes they are made of.
#ifndef ENGINE_RENDER_IMAGE_LINES_H
#define ENGINE_RENDER_IMAGE_LINES_H

#include <cstddef>

#include "d88/d88_image.h"
#include "engine/inputs/dump_agreement.h"
#include "engine/inputs/image_end.h"
#include "engine/plan/layout.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// The notes alone, without a program's name or a line end, each written into
// out (size bytes, as snprintf) and returning the length the whole text needs.

// "the image is cut short: the file ends at byte 100000, inside disk 0, which
// ends at byte 348848 by its size field".
std::size_t renderCutShort(const CutShort& cut, char* out, std::size_t size);

// Room for the note below with two paths of PATH_MAX (4096) bytes each.
inline constexpr std::size_t kDisagreementNoteSize = 2 * 4096 + 128;

// "A and B differ in 251 of the 251 sectors both read cleanly: are they dumps of
// the same disk?"
std::size_t renderDisagreement(const DumpSet& dumps, const DumpDisagreement& d, char* out, std::size_t size);

// The lines the check says once of an image for its format, each ended by a
// newline and put after "PROGRAM: NAME: " as `prefix` gives it: a raw image
// records no read errors; some sectors are the dump's filler.
std::size_t renderFormatNotes(const d88::D88Image& image, const char* prefix, char* out, std::size_t size);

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
