// SPDX-License-Identifier: MIT
#include "pralk/collection.h"

#include <cstdio>
#include <cstring>

#include "engine/check/check.h"
#include "engine/inputs/image_end.h"
#include "engine/inputs/image_source.h"
#include "engine/render/image_lines.h"
#include "engine/render/image_problem.h"
#include "engine/render/layout_words.h"
#include "pralk/console.h"
#include "pralk/program_image.h"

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
    char text[512];
    sayRendered(
        text, sizeof text,
        [&](char* out, std::size_t size) {
            return describeImageProblem(out, size, ProblemForm::AfterName, nullptr, opened, image.diskCount(), disk);
        },
        putOut);
}

// One image's line; true when every file would be complete.
bool printLine(const char* operand, std::int32_t disk) {
    const OpenedImage opened = openImage(image, operand, disk);
    printOut("%s: ", opened.name);
    if (opened.problem != ImageProblem::None) {
        printProblem(opened, disk);
        putOut("\n");
        return false;
    }
    const std::int32_t errorsBefore = image.ioErrors().count;
    const bool complete = checkPlan(image, result);
    if (image.ioErrors().count != errorsBefore) {
        printOut("cannot read: %s\n", std::strerror(image.ioErrors().lastErrno));
        return false;
    }
    printOut("disk %d:", static_cast<int>(disk));
    const char* separator = " ";
    for (const Column& column : kColumns) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == column.state ? 1 : 0;
        }
        printOut("%s%d %s", separator, static_cast<int>(count), column.word);
        separator = ", ";
    }
    // A disk of another layout or a blank one says so, as the single check's line
    // above its report does.
    if (result.layout.kind == LayoutKind::Other) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == FileState::OtherLayout ? 1 : 0;
        }
        printOut(", %d on tracks %s", static_cast<int>(count), layoutWords(result.layout.kind));
    } else if (result.layout.kind == LayoutKind::Blank) {
        std::int32_t count = 0;
        for (const FileCheck& file : result.files) {
            count += file.state == FileState::Blank ? 1 : 0;
        }
        printOut(", %d blank; the disk looks %s (every byte 0x%02X)", static_cast<int>(count),
                 layoutWords(result.layout.kind), static_cast<unsigned>(result.layout.fill));
    }
    CutShort cut{};
    if (findCutShort(image, cut)) {
        char note[192];
        renderCutShort(cut, note, sizeof note);
        printOut("; %s", note);
    }
    putOut("\n");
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
