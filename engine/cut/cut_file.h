// SPDX-License-Identifier: MIT
// Cutting runs of sectors out of the selected disk into files, with what
// happened to each file as data: the cut says nothing itself, it tells the
// front end of each file, which says it.
#ifndef ENGINE_CUT_CUT_FILE_H
#define ENGINE_CUT_CUT_FILE_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/cut/skip_reason.h"
#include "engine/plan/plan.h"
#include "engine/plan/run_read.h"
#include "engine/plan/sector_read.h"
#include "engine/support/failed_replacement.h"
#include "engine/support/safe_file.h"

namespace pralk {

// The room every run of the plan is read into.
inline constexpr std::int32_t kTransferBufferSize = 0x50000;
static_assert(largestRun() <= kTransferBufferSize, "every run of the plan fits the transfer buffer");

// The image file a run reads: named in messages, and never replaced by an output.
struct ImageInput {
    const char* path;
    FileId file;
};

enum class CutResult {
    NothingRead,  // the run delivered nothing: no file; the outcome says why
    Written,      // the file was written at its full length
    WriteFailed,  // the file could not be written; its name holds what it held
    ReadFailed,   // reading the image failed; the file is not written
};

// What the cut did with one file of the plan, for the words a front end says of
// it (engine/render/cut_lines.h).
struct FileOutcome {
    const PlanFile* file = nullptr;
    std::int32_t index = 0;  // in the plan
    CutResult result = CutResult::NothingRead;
    // Without salvage, a run that stopped before the file's end: it is written
    // zero past the `bytesRead` bytes of its length that were read.
    bool cutShort = false;
    std::int32_t bytesRead = 0;
    // A run read to be written (Written, WriteFailed): the run as read, for its
    // holes (with salvage) and the sectors not to be trusted, and the dumps it was
    // read from; null otherwise. They hold while the listener is told.
    const RunRead* run = nullptr;
    const DumpSet* dumps = nullptr;
    bool salvage = false;
    // NothingRead: why, where the run begins; the bytes --salvage would recover
    // (0: none); and whether something holds the file's name here already, left
    // as it was, which may be from this disk only when a salvage would give bytes.
    SkipReason skipped;
    std::int32_t recoverable = 0;
    bool nameTaken = false;
    bool takenMayBeFromDisk = false;
    // ReadFailed: the dump whose read failed, and its errno.
    std::int32_t failedDump = kNoDump;
    const char* failedPath = nullptr;
    int readError = 0;
    // WriteFailed.
    ReplacementFailure writeFailure;
};

// When the front end is told of a file: once its bytes are read and before it is
// written (only a file that is written or fails to be), then once it is done.
enum class CutStage { Writing, Done };

// The front end's ear: told of every file, in the plan's order, with no return.
struct CutListener {
    void (*tell)(void* context, const FileOutcome& outcome, CutStage stage) = nullptr;
    void* context = nullptr;
};

// The caller's memory for a cut: the transfer buffer and the reads of a run,
// too large for a stack and kept out of the engine's own state.
struct CutMemory {
    std::uint8_t* transfer = nullptr;  // kTransferBufferSize bytes
    RunRead run;
    RunRead scratchRun;  // the second read of a skipped file's run, for what a salvage recovers
    FileOutcome outcome;
};

// What a whole cut did, beyond each file's outcome.
struct CutRun {
    bool allWritten = true;  // every file that had data was read and written
    std::int32_t written = 0;
    std::int32_t dumpCount = 0;
    const char* firstPath = nullptr;  // the first dump, as messages name it
    // With no file written: whether no dump lists a track, as an unformatted disk.
    bool noTrackListed = false;
};

// Reads the run of file `f` from `dumps` and replaces the file of its name in the
// current directory with it, at its full length. Without `salvage` a missing or
// short sector ends the run: the file is zero past what was read, and the
// outcome says how much was read. With it the run goes on past holes, which stay
// zero, and the outcome says where they are. Sectors that are not clean are
// named in a note of their own; none of these is a failure. `keep` holds the file
// of each dump, never replaced by an output. `durability` is the replacement's.
// The listener is told before the file is written; the outcome is memory.outcome.
CutResult cutFile(const DumpSet& dumps, const FileId* keep, const PlanFile& f, bool salvage, CutMemory& memory,
                  const CutListener& listener, Durability durability = Durability::Cached);

// Cuts every file of the plan, in order, from the dumps of one disk, the first
// one first, each with its disk selected; `keep` holds the file of each. A file
// whose run delivers nothing is not written, and its outcome says why (and
// whether a file of its name already here is left); neither that nor writing no
// file at all is a failure. The later cuts run after a failure all the same.
CutRun cutDumps(const DumpSet& dumps, const FileId* keep, bool salvage, CutMemory& memory, const CutListener& listener,
                Durability durability = Durability::Cached);

// The same from the selected disk of `image`, the one image of the run.
CutRun cutPlan(d88::D88Image& image, const ImageInput& input, CutMemory& memory, const CutListener& listener,
               Durability durability = Durability::Cached);

}  // namespace pralk

#endif
