// SPDX-License-Identifier: MIT
// The lines a put's result is said in, for the put and its --check form: each
// file's outcome, why one is refused, what stays as on the disk, and why OUT is
// not written. Each function returns whole lines, line ends included.
#ifndef ENGINE_RENDER_PUT_LINES_H
#define ENGINE_RENDER_PUT_LINES_H

#include <string>

#include "engine/writers/put.h"
#include "engine/writers/put_files.h"
#include "engine/writers/put_write.h"

namespace pralk {

// Why file `f` (its path in DIR `path`) is refused, without a line end; "" when
// it is not.
std::string putRefusalReason(const FilePut& f, const char* path);

// The check form's line for file `name` (its path in DIR `path`).
std::string putCheckLine(const char* name, const FilePut& f, const char* path);

// The put's line for a refused file, after `program`.
std::string putRefusalLine(const char* program, const char* name, const FilePut& f, const char* path);

// The line that OUT is not written for the refused files of `plan`; where DIR
// (`dir`) holds others the put would take, it says that moving the refused ones
// out of it puts those.
std::string putNotWrittenLine(const char* program, const char* out, const PutPlan& plan, const char* dir);

// What of file `name` stays as on the disk, said after `prefix` ("pralk: " or ""):
// sectors after a hole kept, and the bytes past the end of a shorter file.
std::string putKeptLines(const char* prefix, const char* name, const FilePut& f);

// The line for a folder that holds none of the plan's files.
std::string putNoFilesLine(const char* program, const char* dir, const char* out);

// The line for a put whose OUT could not be written, or that failed reading
// `imagePath`.
std::string putWriteFailureLine(const char* program, const char* out, const char* imagePath, const PutKeepList& keep,
                                const PutWriteResult& result);

}  // namespace pralk

#endif
