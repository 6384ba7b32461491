// SPDX-License-Identifier: MIT
// Where a writer's image goes (--put=OUT, --repair-to=OUT): a file replaced whole,
// or, when OUT is "-", standard output. Standard output cannot be replaced: its
// bytes go out as they come, so a run that fails on the way has written part of
// the image there, and says so by its status.
#ifndef PRALK_IMAGE_OUTPUT_H
#define PRALK_IMAGE_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/support/safe_file.h"

namespace pralk {

// Whether OUT names standard output.
bool isStandardOutput(const char* out);

// The stream of the writer's progress line ("putting ... NAME", "writing ...
// NAME"): standard error when the image itself goes to standard output.
std::FILE* progressStream(const char* out);

// OUT as messages name it: "standard output" for "-".
const char* outputName(const char* out);

// Says on stderr, in one line, that an image is not written to a terminal, when
// OUT is standard output and standard output is one; false then.
bool standardOutputTakesImage(const char* out);

// The index among `keep` (count of them) of the file standard output is, when it
// is a regular file that is one of them; -1 otherwise. An image must not go
// into one of the files it is made from (`pralk --put=- game.d88 >> game.d88`).
std::int32_t standardOutputAmong(const FileId* keep, std::int32_t count);

// The image's bytes on their way to OUT: through a ReplacementFile for a named
// file, written to file descriptor 1 for standard output. The calls and their
// failures are a ReplacementFile's; standard output fails with Keep when it is a
// regular file among `keep`, with Write when a write fails, and with Sync when
// Durability::Synced cannot flush the regular file it is.
class ImageOutput {
public:
    ImageOutput() = default;
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    bool begin(const char* name, const FileId* keep, std::int32_t keepCount,
               Durability durability = Durability::Cached);
    bool write(const std::uint8_t* data, std::size_t length);
    bool commit();

    ReplacementFile::Failure failure() const { return toStandardOutput_ ? failure_ : file_.failure(); }
    int error() const { return toStandardOutput_ ? error_ : file_.error(); }

private:
    bool fail(ReplacementFile::Failure failure, int error);

    ReplacementFile file_;
    bool toStandardOutput_ = false;
    bool regular_ = false;  // standard output is a regular file, which a sync can flush
    Durability durability_ = Durability::Cached;
    ReplacementFile::Failure failure_ = ReplacementFile::Failure::None;
    int error_ = 0;
};

}  // namespace pralk

#endif
