// SPDX-License-Identifier: MIT
// Cutting runs of sectors out of the selected disk into files.
#ifndef ENGINE_CUT_CUT_FILE_H
#define ENGINE_CUT_CUT_FILE_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/plan/plan.h"
#include "engine/plan/sector_read.h"
#include "engine/support/safe_file.h"

namespace pralk {

inline constexpr std::int32_t kTransferBufferSize = 0x50000;

// Program-wide: the image the run reads, and the buffer every cut reads into.
extern d88::D88Image image;
extern std::uint8_t transferBuffer[kTransferBufferSize];

// The image file a run reads: named in messages, and never replaced by an output.
struct ImageInput {
    const char* path;
    FileId file;
};

enum class CutResult {
    NothingRead,  // the run delivered nothing: no message, no file
    Written,      // the file was written at its full length
    WriteFailed,  // the file could not be written; its name holds what it held; reported on stderr
    ReadFailed,   // reading the image failed; the file is not written; reported on stderr
};

// Reads the run of file `f` from `dumps` and replaces the file of its name in the
// current directory with it, at its full length. Without `salvage` a missing or
// short sector ends the run: the file is zero past what was read, and a line on
// stderr says how much was read. With it the run goes on past holes, which stay
// zero, and a line says where they are. Sectors that are not clean are named in
// a line of their own; none of these lines is a failure. `keep` holds the file
// of each dump, never replaced by an output. `durability` is the replacement's.
CutResult cutFile(const DumpSet& dumps, const FileId* keep, const PlanFile& f, bool salvage,
                  Durability durability = Durability::Cached);

// Cuts every file of the plan, in order, from the selected disk of `image`. A
// file whose run delivers nothing is not written, and a line on stderr says why
// (and that a file of its name already here is left), as one does when no file
// at all is written; neither is a failure. False
// when any file could not be read or written; the later cuts run all the same.
bool cutPlan(const ImageInput& input, Durability durability = Durability::Cached);

// The same from the dumps of one disk, the first one first, each with its disk
// selected; `keep` holds the file of each.
bool cutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, Durability durability = Durability::Cached);

// Flushes stdout. False when this or any earlier flush failed, with the errno of
// the first failure in `error`: lines lost on the way are lost for good.
bool flushStandardOutput(int& error);

// Writes a line to stderr after flushing stdout, so that both keep their order
// when they go to the same place.
[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

}  // namespace pralk

#endif
