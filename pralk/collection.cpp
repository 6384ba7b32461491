// SPDX-License-Identifier: MIT
#include "pralk/collection.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/check/check.h"
#include "engine/inputs/capture_source.h"
#include "engine/inputs/dump_judge.h"
#include "engine/inputs/image_end.h"
#include "engine/inputs/image_source.h"
#include "engine/render/image_lines.h"
#include "engine/render/image_problem.h"
#include "engine/render/layout_words.h"
#include "pralk/console.h"
#include "pralk/image_notes.h"
#include "pralk/program_image.h"

namespace pralk {

namespace {

// The columns of a line, in order. A new state of a file is one more row here.
struct Column {
    const char* word;
    FileState state;
};
// The order here is the order on the line. The states OtherLayout and Blank have no row: printLine
// counts them itself, and only when the disk's layout calls for it.
constexpr Column kColumns[] = {
    {"complete", FileState::Complete},
    {"short", FileState::Short},
    {"unsure", FileState::Unsure},
    {"absent", FileState::Absent},
};

// One result serves all the images: checkPlan fills it anew for each, and the line is printed from
// it before the next image is opened.
CheckResult result;

// What stands after "IMAGE: " when the image cannot be checked.
void printProblem(const OpenedImage& opened, std::int32_t disk) {
    if (opened.problem == ImageProblem::None) {
        // A capture that gave no dump, said on stderr already.
        putOut(opened.reason != nullptr ? opened.reason : "");
        return;
    }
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
    DumpSet dumps;
    const OpenedImage opened = openCollected(operand, disk, dumps);
    // What the single check says once of an image for its format (a raw image
    // records no read errors; filler), on stderr before the line: saying it
    // flushes standard output, which must end on a whole line then.
    const std::string notes = formatNotes(dumps);
    if (!notes.empty()) {
        reportText(notes.c_str());
    }
    printOut("%s: ", opened.name);
    if (opened.problem != ImageProblem::None || dumps.count() == 0) {
        printProblem(opened, disk);
        putOut("\n");
        return false;
    }
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    // An image alone is checked as the single check reads it; a capture's
    // revolutions are merged.
    const bool complete = dumps.count() == 1 && dumps.walkRule() == d88::WalkRule::ById
                              ? checkPlan(image, result)
                              : checkDumps(dumps, false, result);
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        printOut("cannot read: %s\n", std::strerror(dumps.dump(failed).ioErrors().lastErrno));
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

OpenedImage openCollected(const char* operand, std::int32_t disk, DumpSet& dumps) {
    OpenedImage opened = openImage(image, operand, disk);
    const char* name = opened.name;
    if (!isCapture(image, operand, opened)) {
        if (opened.problem == ImageProblem::None) {
            dumps.add(image, opened.name);
        }
        return opened;
    }
    // The revolutions past the first, which is `image`: made only when used.
    static std::optional<d88::D88Image> revolutions[kMaxDumps - 1];
    // As the single check takes a capture: a merge of its revolutions, each
    // record of a track read.
    dumps.setWalkRule(d88::WalkRule::Rescue);
    DumpJudge judge(false, RescueRule::FirstUnit);
    CaptureDecoding met;
    const std::int32_t reads = openCapture(image, operand, opened, disk, RescueRule::FirstUnit, met);
    reportCaptureDecoding(met);
    for (std::int32_t r = 0; r < reads && dumps.count() < kMaxDumps; ++r) {
        d88::D88Image& read = r == 0 ? image : revolutions[r - 1].emplace();
        if (r > 0) {
            opened = openCaptureDump(read, operand, r, disk, RescueRule::FirstUnit);
        }
        if (!judge.admit(read, opened)) {
            break;
        }
        dumps.add(read, opened.name);
    }
    closeCapture(operand);
    if (opened.problem != ImageProblem::None || dumps.count() == 0) {
        return opened;
    }
    const OpenedImage together = judge.together(dumps);
    if (together.problem != ImageProblem::None) {
        return together;
    }
    // The line names the capture, not its last revolution.
    opened.name = name;
    return opened;
}

bool printCollection(const Options& options) {
    bool allComplete = true;
    for (std::int32_t i = 0; i < options.imageCount; ++i) {
        // The call stands to the right of &=, which does not short-circuit, so an image that fails
        // does not keep the later ones from getting their lines.
        allComplete &= printLine(options.images[i], options.disk);
    }
    // Leaves the shared reader with no image and no selected disk once the last line is printed.
    image.open(nullptr);
    return allComplete;
}

}  // namespace pralk
