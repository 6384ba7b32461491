// SPDX-License-Identifier: MIT
#include "engine/render/image_problem.h"

#include <cstring>

#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// A failure of the system: the verb before the image's name, what follows it.
struct Failure {
    // The Line form puts the image's name after this verb; the AfterName form lets `after` follow
    // it directly, as in "cannot read into a temporary file: REASON".
    const char* verb;
    // Begins with its own space or is empty, so the formats set no space before it.
    const char* after;
};

// True for the failures whose reason is an errno in OpenedImage::error. On false, `out` is left as
// it was and the problem is None or one of the file itself.
bool failureOf(ImageProblem problem, Failure& out) {
    switch (problem) {
        case ImageProblem::CannotOpen:
            out = {"cannot open", ""};
            return true;
        case ImageProblem::CannotRead:
            out = {"cannot read", ""};
            return true;
        case ImageProblem::CannotKeep:
            out = {"cannot read", " into a temporary file"};
            return true;
        default:
            return false;
    }
}

// What is wrong with the file itself, said after its name.
void addFileProblem(TextBuffer& text, const OpenedImage& opened, std::int32_t diskCount, std::int32_t disk) {
    // Problems without a case here add nothing, so the caller deals with None and the system's
    // failures first.
    switch (opened.problem) {
        case ImageProblem::TooLarge:
            text.add("more than %d MiB; no D88 image is that large", kMaxStreamMiB);
            break;
        case ImageProblem::NoHeader:
            text.add("no complete D88 disk header in the file");
            break;
        case ImageProblem::NoSuchDisk:
            if (diskCount == 1) {
                text.add("no disk %d; the image holds only disk 0", static_cast<int>(disk));
            } else {
                // Disks count from 0, so an image of 3 disks asked for disk 5 gives "no disk 5;
                // the image holds disks 0 to 2".
                text.add("no disk %d; the image holds disks 0 to %d", static_cast<int>(disk),
                         static_cast<int>(diskCount) - 1);
            }
            break;
        case ImageProblem::NotD88:
            text.add("not a D88 image (%s)", opened.reason);
            break;
        case ImageProblem::NotImd:
            text.add("not an IMD image (%s)", opened.reason);
            break;
        default:
            break;
    }
}

}  // namespace

std::size_t describeImageProblem(char* out, std::size_t size, ProblemForm form, const char* program,
                                 const OpenedImage& opened, std::int32_t diskCount, std::int32_t disk) {
    TextBuffer text(out, size);
    // This has to come before the rest: None matches no case further down, and the Line form would
    // print the program and the image's name with nothing after them.
    if (opened.problem == ImageProblem::None) {
        return 0;
    }
    const bool line = form == ProblemForm::Line;
    Failure failure{};
    if (failureOf(opened.problem, failure)) {
        const char* reason = std::strerror(opened.error);
        if (line) {
            text.add("%s: %s %s%s: %s\n", program, failure.verb, opened.name, failure.after, reason);
        } else {
            text.add("%s%s: %s", failure.verb, failure.after, reason);
        }
        return text.length();
    }
    // Both forms share the words of addFileProblem; the Line form differs only in the names put
    // before them and the line end after.
    if (line) {
        text.add("%s: %s: ", program, opened.name);
    }
    addFileProblem(text, opened, diskCount, disk);
    if (line) {
        text.add("\n");
    }
    return text.length();
}

// The pointer is borrowed, either from strerror, whose text a later call may overwrite, or from
// `opened`. Use or copy it before either changes.
const char* imageProblemReason(const OpenedImage& opened) {
    Failure failure{};
    if (failureOf(opened.problem, failure)) {
        return std::strerror(opened.error);
    }
    return opened.problem == ImageProblem::NotD88 || opened.problem == ImageProblem::NotImd ? opened.reason : nullptr;
}

}  // namespace pralk
