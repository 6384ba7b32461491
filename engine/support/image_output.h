// SPDX-License-Identifier: MIT
// Where a writer's image goes: a named file replaced whole, or a descriptor the
// front end hands over (standard output, for OUT "-"). A descriptor cannot be
// replaced: its bytes go out as they come, so a run that fails on the way has
// written part of the image there, and says so by its status.
#ifndef ENGINE_SUPPORT_IMAGE_OUTPUT_H
#define ENGINE_SUPPORT_IMAGE_OUTPUT_H

#include <cstddef>
#include <cstdint>

#include "engine/support/safe_file.h"

namespace pralk {

// The index among `keep` (count of them) of the file descriptor `fd` writes,
// when it is a regular file that is one of them; -1 otherwise. An image must not
// go into one of the files it is made from (`pralk --put=- game.d88 >> game.d88`).
std::int32_t descriptorAmong(int fd, const FileId* keep, std::int32_t count);

// The image's bytes on their way: through a ReplacementFile for a named file,
// written to the descriptor for one. The calls and their failures are a
// ReplacementFile's; a descriptor fails with Keep when it is a regular file
// among `keep`, with Write when a write fails, and with Sync when
// Durability::Synced cannot flush the regular file it is.
class ImageOutput {
public:
    ImageOutput() = default;
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    bool begin(const char* name, const FileId* keep, std::int32_t keepCount,
               Durability durability = Durability::Cached);
    bool beginDescriptor(int fd, const FileId* keep, std::int32_t keepCount,
                         Durability durability = Durability::Cached);
    bool write(const std::uint8_t* data, std::size_t length);
    bool commit();

    ReplacementFile::Failure failure() const { return fd_ >= 0 ? failure_ : file_.failure(); }
    int error() const { return fd_ >= 0 ? error_ : file_.error(); }

private:
    bool fail(ReplacementFile::Failure failure, int error);

    ReplacementFile file_;
    int fd_ = -1;           // the descriptor written, or -1 for a named file
    bool regular_ = false;  // the descriptor is a regular file, which a sync can flush
    Durability durability_ = Durability::Cached;
    ReplacementFile::Failure failure_ = ReplacementFile::Failure::None;
    int error_ = 0;
};

// The sink a disk writer or a patched copy writes into an ImageOutput through.
bool toImageOutput(void* output, const std::uint8_t* bytes, std::int32_t length);

}  // namespace pralk

#endif
