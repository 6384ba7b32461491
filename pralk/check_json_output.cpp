// SPDX-License-Identifier: MIT
#include "pralk/check_json_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/check/check.h"
#include "engine/render/check_json.h"
#include "engine/render/image_problem.h"
#include "pralk/collection.h"
#include "pralk/console.h"
#include "pralk/layout_note.h"
#include "pralk/program_image.h"
#include "pralk/stdout_log.h"

namespace pralk {

namespace {

// Filled by checkDumps, then read by the layout note and the JSON object. Every check in a
// collection uses it again, so an image's object has to be printed before the next image is
// checked.
CheckResult result;
char buffer[std::size_t{64} * 1024];

// The writer's sink. Going through logText puts the objects in the same log as printOut's text;
// the context is unused, so printLine passes null.
void toStandardOutput(void* /*context*/, const char* text, std::size_t length) { logText(text, length); }

// Writes one line: the object that `write` makes, then a line end.
template <typename Write>
void printLine(Write write) {
    JsonWriter out(buffer, sizeof buffer, toStandardOutput, nullptr);
    write(out);
    out.newline();
    out.finish();
}

// Gives null for None. With no default case, a compiler that warns about unhandled enumerators
// points here when ImageProblem gains one.
const char* problemWord(ImageProblem problem) {
    switch (problem) {
        case ImageProblem::None:
            break;
        case ImageProblem::CannotOpen:
            return "cannot-open";
        case ImageProblem::CannotRead:
            return "cannot-read";
        case ImageProblem::CannotKeep:
            return "cannot-keep";
        case ImageProblem::TooLarge:
            return "too-large";
        case ImageProblem::NoHeader:
            return "no-header";
        case ImageProblem::NoSuchDisk:
            return "no-such-disk";
        case ImageProblem::NotD88:
            return kNotD88Problem;
        case ImageProblem::NotImd:
            return "not-imd";
    }
    return nullptr;
}

void printReadFailure(const char* path, std::int32_t disk, int error, const d88::D88Image& image, bool salvage) {
    printLine([&](JsonWriter& out) {
        writeRefusedJson(
            RefusedImage{path, disk, problemWord(ImageProblem::CannotRead), std::strerror(error), &image, salvage},
            out);
    });
}

// Checks the dumps and prints their object; false when a file would not be
// complete or a read failed, which `say` puts on stderr.
bool checkAndPrint(const DumpSet& dumps, bool salvage, bool say) {
    // Taken before the check, so that failedDump can tell the read errors this check met from
    // those counted earlier.
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    const bool complete = checkDumps(dumps, salvage, result);
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    // A failed read is looked for before the result is used: what checkDumps found is then
    // dropped, `complete` with it, and a refusal object is printed instead, so the image still
    // gets its one line.
    if (failed != kNoDump) {
        const int error = dumps.dump(failed).ioErrors().lastErrno;
        if (say) {
            reportError("pralk: cannot read %s: %s\n", dumps.path(failed), std::strerror(error));
        }
        printReadFailure(dumps.path(failed), dumps.dump(failed).selectedDisk(), error, dumps.dump(failed), salvage);
        return false;
    }
    if (say) {
        reportLayout(result.layout, dumps.path(0));
    }
    printLine([&](JsonWriter& out) { writeCheckJson(dumps, result, out); });
    return complete;
}

}  // namespace

bool printCheckJson(const DumpSet& dumps, bool salvage) { return checkAndPrint(dumps, salvage, true); }

void printRefusedJson(const OpenedImage& opened, const d88::D88Image& image, std::int32_t disk) {
    const char* reason = imageProblemReason(opened);
    // What the reader found is this file's only once it opened it.
    const d88::D88Image* found = nullptr;
    // For example, NoSuchDisk hands over the reader, while CannotOpen leaves `found` null, so the
    // object takes nothing from a reader that other images share.
    switch (opened.problem) {
        case ImageProblem::NotD88:
        case ImageProblem::NoHeader:
        case ImageProblem::NoSuchDisk:
            found = &image;
            break;
        case ImageProblem::None:
        case ImageProblem::CannotOpen:
        case ImageProblem::CannotRead:
        case ImageProblem::CannotKeep:
        case ImageProblem::TooLarge:
        case ImageProblem::NotImd:
            break;
    }
    printLine([&](JsonWriter& out) {
        writeRefusedJson(RefusedImage{opened.name, disk, problemWord(opened.problem), reason, found}, out);
    });
}

bool printCollectionJson(const Options& options) {
    // The lines of a few images in one write, rather than one write for each;
    // a terminal sees each line as it comes.
    setLogBlock(std::size_t{64} * 1024);
    bool allComplete = true;
    for (std::int32_t i = 0; i < options.imageCount; ++i) {
        DumpSet dumps;
        const OpenedImage opened = openCollected(options.images[i], options.disk, dumps);
        // A capture can end without a problem and yet give no dump; it is refused too, and
        // problemWord then gives null for None.
        if (opened.problem != ImageProblem::None || dumps.count() == 0) {
            printRefusedJson(opened, image, options.disk);
            allComplete = false;
            continue;
        }
        // `&=` evaluates its right side even when allComplete is already false, so an incomplete
        // image does not keep the later ones from being checked and printed.
        allComplete &= checkAndPrint(dumps, false, false);
    }
    // Leaves the program's shared reader with no image and no selected disk.
    image.open(nullptr);
    return allComplete;
}

}  // namespace pralk
