// SPDX-License-Identifier: MIT
// Opening the image a run reads and selecting its disk, with what went wrong if
// anything did. IMAGE is a path, or "-" for standard input; a pipe or another
// stream is first taken in whole into a temporary file that has no name, so that
// it can be read by position as a file is.
#ifndef ENGINE_INPUTS_IMAGE_SOURCE_H
#define ENGINE_INPUTS_IMAGE_SOURCE_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/inputs/image_kind.h"
#include "engine/support/safe_file.h"

namespace pralk {

// More than any D88 file the reader can use holds: 64 disks of the largest
// kind (2HD, about 1.3 MB each) come to some 85 MB.
inline constexpr std::int64_t kMaxStreamBytes = std::int64_t{128} * 1024 * 1024;
inline constexpr int kMaxStreamMiB = 128;

// The operand that names standard input, and how messages name it.
inline constexpr const char* kStandardInput = "-";
inline constexpr const char* kStandardInputName = "standard input";

enum class ImageProblem {
    None,
    CannotOpen,  // error: the path cannot be opened
    CannotRead,  // error: reading the file or the stream failed
    CannotKeep,  // error: the temporary file for a stream cannot be made or written
    TooLarge,    // the stream is longer than kMaxStreamBytes
    NoHeader,    // the file holds no complete disk header
    NoSuchDisk,  // the disk asked for is not in the image
    NotD88,      // reason: the selected disk is another kind of file
};

struct OpenedImage {
    const char* name = nullptr;  // the image as messages name it
    FileId file;                 // what the operand names, never to be replaced by an output
    ImageProblem problem = ImageProblem::None;
    int error = 0;
    const char* reason = nullptr;
};

// A file with no name in TMPDIR (or /tmp), gone when it is closed; its
// descriptor, or -1 with errno set.
int makeTemporaryFile();

// Opens `operand` into `image` and selects disk `disk` of it, unless it is not a
// D88 image by what the run can rescue (`rule`). The image stays open and its
// disk selected when it is not one. Writes no message.
OpenedImage openImage(d88::D88Image& image, const char* operand, std::int32_t disk,
                      RescueRule rule = RescueRule::FirstUnit);

// What openImage does once the disk is selected: `out` says NotD88, with the
// reason, when the selected disk of `image` is no D88 image by `rule`, or
// CannotRead when a read failed while judging it.
void judgeSelectedDisk(d88::D88Image& image, RescueRule rule, OpenedImage& out);

// A merge's dumps, each opened with openImage, of which `refused` is the first
// that is no D88 image alone (problem None: there is none). A dump refused alone
// takes part when the dumps together give some file by `rule`; then, as when
// none was refused, the problem None. Otherwise `refused`, or the dump whose
// read failed while judging.
OpenedImage judgeDumpsTogether(const DumpSet& dumps, const OpenedImage& refused, RescueRule rule);

// Says on stderr, each line after "PROGRAM: ", why `opened` cannot be read, in the
// words both commands use; `into` is the image it was opened into and `disk` the
// disk asked for.
void reportImageProblem(const char* program, const OpenedImage& opened, const d88::D88Image& into, std::int32_t disk);

}  // namespace pralk

#endif
