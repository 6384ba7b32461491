// SPDX-License-Identifier: MIT
// pralk: cuts the driver, program, PCM data and music files out of one disk of a
// D88 image (the first unless told otherwise) into the current directory or another.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "d88/d88_image.h"
#include "engine/cut/cut_file.h"
#include "engine/inputs/capture_source.h"
#include "engine/inputs/dump_judge.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"
#include "engine/plan/layout.h"
#include "engine/render/image_problem.h"
#include "pralk/check_json_output.h"
#include "pralk/check_output.h"
#include "pralk/collection.h"
#include "pralk/console.h"
#include "pralk/cut_run.h"
#include "pralk/image_notes.h"
#include "pralk/layout_note.h"
#include "pralk/options.h"
#include "pralk/output_dir.h"
#include "pralk/program_image.h"
#include "pralk/put_run.h"
#include "pralk/repair_run.h"
#include "pralk/stdout_log.h"

namespace pralk {

namespace {

// The open-failure line is Shift-JIS (code page 932) only where the locale's
// character set is, and UTF-8 everywhere else, a C or POSIX locale included: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty names it, as the C
// library would pick it.
bool localeIsShiftJis() {
    const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        // The character set follows the dot of language_territory.codeset@modifier;
        // a name that is only a character set ("SJIS") counts as one.
        const char* dot = std::strchr(value, '.');
        const char* set = dot != nullptr ? dot + 1 : value;
        char codeset[16] = {};
        std::size_t length = 0;
        for (std::size_t i = 0; set[i] != '\0' && set[i] != '@' && length + 1 < sizeof codeset; ++i) {
            const char ch = set[i];
            // "Shift_JIS", "shift-jis" and "SJIS" alike: case and punctuation aside.
            if (ch == '-' || ch == '_') {
                continue;
            }
            codeset[length++] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
        const char* const names[] = {"sjis", "shiftjis", "cp932", "ms932", "windows31j", "pck"};
        for (const char* name : names) {
            if (std::strcmp(codeset, name) == 0) {
                return true;
            }
        }
        return false;
    }
    return false;
}

// "Cannot open the file." in UTF-8, or in Shift-JIS for the consoles this tool was
// first made for; the full stop is ASCII in both.
const char* openFailureMessage() {
    return localeIsShiftJis() ? "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82"
                                "\xab\x82\xdc\x82\xb9\x82\xf1.\n"
                              : "ファイルをオープンできません.\n";
}

LayoutVerdict layout;

// Says before the first file when the disk of `image` (the first dump) is not
// what the plan reads. A read that fails while judging is said, and the cut
// still runs: its own reads do not depend on the verdict. False after such a read.
bool noteLayout(const char* path) {
    const bool judged = judgeLayout(image, layout);
    if (!judged) {
        reportError("pralk: cannot read %s: %s\n", path, std::strerror(image.ioErrors().lastErrno));
    }
    reportLayout(layout, path);
    return judged;
}

// The folder the files go to: -C's, or the current one, which a check needs
// only to be able to enter. Says why on stderr when it cannot be used.
bool outputFolderReady(const Options& options) {
    return options.directory != nullptr ? enterOutputDirectory(options.directory)
                                        : options.check || currentDirectoryTakesFiles();
}

// The status of a run that has printed all it had to: 1 when it failed, when
// standard output failed on the way, or when the folder of a synced file could
// not be synced.
int finishOutput(bool succeeded) {
    succeeded &= syncOutputFolders();
    int stdoutError = 0;
    if (!flushStandardOutput(stdoutError)) {
        std::fprintf(stderr, "pralk: cannot write to standard output: %s\n", std::strerror(stdoutError));
        return 1;
    }
    return succeeded ? 0 : 1;
}

// Says on stderr why `opened` cannot be cut or checked.
void reportImageProblem(const OpenedImage& opened, const d88::D88Image& into, std::int32_t disk) {
    if (opened.problem == ImageProblem::CannotOpen) {
        // The first line is the one this tool has always given.
        std::fputs(openFailureMessage(), stderr);
    }
    char line[512];
    sayRendered(
        line, sizeof line,
        [&](char* out, std::size_t size) {
            return describeImageProblem(out, size, ProblemForm::Line, kProgram, opened, into.diskCount(), disk);
        },
        [](const char* text) { std::fputs(text, stderr); });
}

// --merge and --salvage: every operand a dump of the same disk, the first one
// first, each opened and its disk selected as a lone image is, with the same
// messages; then the cut or the check over all of them.
// Says why `opened` is refused, and with --json its object too; the status.
int refuse(const Options& options, const OpenedImage& opened, const d88::D88Image& into) {
    reportImageProblem(opened, into, options.disk);
    if (options.json) {
        printRefusedJson(opened, into, options.disk);
    }
    return options.json ? finishOutput(false) : 1;
}

// Opens every operand into `dumps`, each judged as it comes (`keep` takes the
// file of each): an image is one dump, a flux capture a dump per revolution.
// The status of the refusal, or kRunOn.
int openDumps(const Options& options, DumpJudge& judge, RescueRule rule, DumpSet& dumps, FileId* keep) {
    // The dumps beyond the first, which is `image`: made only when used, and
    // here, so that a run of one image never touches their read windows.
    static std::optional<d88::D88Image> laterDumps[kMaxDumps - 1];
    for (std::int32_t i = 0; i < options.imageCount && dumps.count() < kMaxDumps; ++i) {
        const std::int32_t first = dumps.count();
        d88::D88Image& dump = first == 0 ? image : laterDumps[first - 1].emplace();
        OpenedImage opened = openImage(dump, options.images[i], options.disk, rule);
        std::int32_t reads = 1;
        if (isCapture(dump, options.images[i], opened)) {
            CaptureDecoding met;
            reads = openCapture(dump, options.images[i], opened, options.disk, rule, met);
            reportCaptureDecoding(met);
        }
        if (reads == 0) {
            return refuse(options, opened, dump);
        }
        for (std::int32_t r = 0; r < reads && dumps.count() < kMaxDumps; ++r) {
            const std::int32_t k = dumps.count();
            d88::D88Image& read = r == 0 ? dump : laterDumps[k - 1].emplace();
            if (r > 0) {
                opened = openCaptureDump(read, options.images[i], r, options.disk, rule);
            }
            if (!judge.admit(read, opened)) {
                return refuse(options, opened, read);
            }
            keep[k] = opened.file;
            dumps.add(read, opened.name);
        }
    }
    return kRunOn;
}

int runDumps(const Options& options) {
    DumpSet dumps;
    // A rescue reads every record before the next track, past a damaged count.
    dumps.setWalkRule(d88::WalkRule::Rescue);
    FileId keep[kMaxDumps];
    const RescueRule rule = options.salvage ? RescueRule::AnyByte : RescueRule::FirstUnit;
    DumpJudge judge(options.merge, rule);
    if (const int status = openDumps(options, judge, rule, dumps, keep); status != kRunOn) {
        return status;
    }
    const OpenedImage together = judge.together(dumps);
    if (together.problem != ImageProblem::None) {
        return refuse(options, together, image);
    }
    const bool repair = options.repairTo != nullptr;
    if (!repair && !outputFolderReady(options)) {
        return 1;
    }
    if (options.check && !repair) {
        return finishOutput(options.json ? printCheckJson(dumps, options.salvage)
                                         : printCheckDumps(dumps, options.salvage, options.color));
    }
    // Before the cut's or the repair's own lines, as the check has them first.
    reportCutShort(dumps);
    const bool compared = reportDumpMismatch(dumps);
    if (repair) {
        // A failing dump writes no image; the cut's own reads settle each file.
        return finishOutput(compared && runRepair(dumps, keep, options));
    }
    // The layout is the first dump's, as for one image.
    const bool judged = noteLayout(dumps.path(0));
    return finishOutput(runCutDumps(dumps, keep, options.salvage, options.durability) && judged && compared);
}

int run(int argc, char** argv) {
    // A signal that ends a cut still writes out the log of the files replaced so far.
    setSignalFlush(flushCutLogForSignal);
    Options options;
    const int status = parseOptions(argc, argv, options);
    if (status != kRunOn) {
        // --help and --version answer on standard output: losing the answer is no success.
        return status == 0 ? finishOutput(true) : status;
    }
    // A check's lines, redirected, end on a whole line when a signal ends the run.
    // The put and the repair replace files, and their own handler says what goes.
    if (options.check && options.put == nullptr && options.repairTo == nullptr) {
        flushLogOnSignals();
    }
    // Several images to check, each on its own: a collection, not dumps of one disk.
    if (options.check && !options.merge && options.imageCount > 1) {
        return finishOutput(options.json ? printCollectionJson(options) : printCollection(options));
    }
    if (options.merge || options.salvage) {
        return runDumps(options);
    }
    // The image path is taken from where pralk was started, before any change of
    // directory.
    const OpenedImage opened = openImage(image, options.images[0], options.disk);
    if (isCapture(image, options.images[0], opened)) {
        // A flux capture is read as the merge of its revolutions, decoded here
        // while its bytes are at hand (standard input is read once).
        OpenedImage decoded = opened;
        CaptureDecoding met;
        const std::int32_t reads = decodeCapture(image, options.images[0], decoded, met);
        reportCaptureDecoding(met);
        if (reads == 0) {
            return refuse(options, decoded, image);
        }
        return runDumps(options);
    }
    if (opened.problem != ImageProblem::None) {
        return refuse(options, opened, image);
    }
    // A put reads DIR where it is and writes OUT beside where pralk was started.
    if (options.put != nullptr) {
        return finishOutput(runPut(options, opened));
    }
    const ImageInput input{opened.name, opened.file};
    // The check writes nothing, but enters DIR all the same: it answers for the cut
    // that the same options would run. Without DIR it needs no folder it may write.
    if (!outputFolderReady(options)) {
        return 1;
    }
    if (options.check && options.json) {
        DumpSet dumps;
        dumps.add(image, opened.name);
        return finishOutput(printCheckJson(dumps, false));
    }
    if (options.check) {
        return finishOutput(printCheck(image, opened.name, options.color));
    }
    DumpSet dumps;
    dumps.add(image, input.path);
    reportCutShort(dumps);
    const bool judged = noteLayout(input.path);
    return finishOutput(runCutPlan(input, options.durability) && judged);
}

}  // namespace

}  // namespace pralk

int main(int argc, char** argv) { return pralk::run(argc, argv); }
