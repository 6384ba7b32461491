// SPDX-License-Identifier: MIT
#include "pralk/collection.h"

#include <cstdio>
#include <cstring>

#include "engine/check/check.h"
#include "engine/cut/cut_file.h"
#include "engine/inputs/image_end.h"
#include "engine/inputs/image_source.h"

namespace pralk {

namespace {

// The columns of a line, in order. A new state of a file is one more row here.
struct Column {
    const char* word;
    FileState state;
};
constexpr Column kColumns[] = {
    {"complete", FileState::Complete},
    {"short", FileState::Short},
    {"unsure", FileState::Unsure},
    {"absent", FileState::Absent},
};

CheckResult result;

// What stands after "IMAGE: " when the image cannot be checked.
void printProblem(const OpenedImage& opened, std::int32_t disk) {
    const char* reason = std::strerror(opened.error);
    switch (opened.problem) {
        case ImageProblem::None:
            break;
        case ImageProblem::CannotOpen:
            std::printf("cannot open: %s", reason);
            break;
        case ImageProblem::CannotRead:
            std::printf("cannot read: %s", reason);
            break;
        case ImageProblem::CannotKeep:
            std::printf("cannot read into a temporary file: %s", reason);
            break;
        case ImageProblem::TooLarge:
            std::printf("more than %d MiB; no D88 image is that large", kMaxStreamMiB);
            break;
        case ImageProblem::NoHeader:
            std::printf("no complete D88 disk header in the file");
            break;
        case ImageProblem::NoSuchDisk:
            if (image.diskCount() == 1) {
                std::printf("no disk %d; the image holds only disk 0", static_cast<int>(disk));
            } else {
                std::printf("no disk %d; the image holds disks 0 to %d", static_cast<int>(disk),
                            static_cast<int>(image.diskCount()) - 1);
            }
            break;
        case ImageProblem::NotD88:
            std::printf("not a D88 image (%s)", opened.reason);
            break;
        case ImageProblem::NotImd:
            std::printf("not an IMD image (%s)", opened.reason);
            break;
    }
}

// One image's line; true when every file would be complete.
bool printLine(const char* operand, std::int32_t disk) {
    const OpenedImage opened = openImage(image, operand, disk);
    std::printf("%s: ", opened.name);
    if (opened.problem != ImageProblem::None) {
        printProblem(opened, disk);
        std::putchar('\n');
        return false;
    }
    const std::int32_t errorsBefore = image.ioErrors().count;
    const bool complete = checkPlan(image, result);
    if (image.ioErrors().count != errorsBefore) {
        std::printf("cannot read: %s\n", std::strerror(image.ioErrors().lastErrno));
        return false;
    }
    std::printf("disk %d:", static_cast<int>(disk));
    const char* separator = " ";
    for (const Column& column : kColumns) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == column.state ? 1 : 0;
        }
        std::printf("%s%d %s", separator, static_cast<int>(count), column.word);
        separator = ", ";
    }
    // A disk of another layout or a blank one says so, as the single check's line
    // above its report does.
    if (result.layout.kind == LayoutKind::Other) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == FileState::OtherLayout ? 1 : 0;
        }
        std::printf(", %d on tracks %s", static_cast<int>(count), layoutWords(result.layout.kind));
    } else if (result.layout.kind == LayoutKind::Blank) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == FileState::Blank ? 1 : 0;
        }
        std::printf(", %d blank; the disk looks %s (every byte 0x%02X)", static_cast<int>(count),
                    layoutWords(result.layout.kind), static_cast<unsigned>(result.layout.fill));
    }
    CutShort cut{};
    if (findCutShort(image, cut)) {
        char note[192];
        renderCutShort(cut, note, sizeof note);
        std::printf("; %s", note);
    }
    std::putchar('\n');
    return complete;
}

}  // namespace

bool printCollection(const Options& options) {
    bool allComplete = true;
    for (std::int32_t i = 0; i < options.imageCount; ++i) {
        allComplete &= printLine(options.images[i], options.disk);
    }
    image.open(nullptr);
    return allComplete;
}

}  // namespace pralk
