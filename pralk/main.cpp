// pralk: cuts the driver, program, PCM data and music files out of one disk of a
// D88 image (the first unless told otherwise) into the current directory or another.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "d88/d88_image.h"
#include "engine/cut_file.h"
#include "engine/layout.h"
#include "pralk/check_output.h"
#include "pralk/collection.h"
#include "pralk/image_source.h"
#include "pralk/layout_note.h"
#include "pralk/options.h"
#include "pralk/output_dir.h"

namespace pralk {

namespace {

// The character set of messages follows the locale's, as the C library would pick
// it: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool localeIsUtf8() {
    const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        // The character set follows the dot of language_territory.codeset@modifier;
        // a name that is only a character set ("UTF-8") counts as one.
        const char* dot = std::strchr(value, '.');
        const char* set = dot != nullptr ? dot + 1 : value;
        char codeset[16] = {};
        for (std::size_t i = 0; set[i] != '\0' && set[i] != '@' && i + 1 < sizeof codeset; ++i) {
            const char ch = set[i];
            codeset[i] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
        return std::strcmp(codeset, "utf-8") == 0 || std::strcmp(codeset, "utf8") == 0;
    }
    return false;
}

// "Cannot open the file." in UTF-8, or in Shift-JIS (code page 932) for the consoles
// this tool was first made for; the full stop is ASCII in both.
const char* openFailureMessage() {
    return localeIsUtf8() ? "ファイルをオープンできません.\n"
                          : "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82"
                            "\xab\x82\xdc\x82\xb9\x82\xf1.\n";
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

// The status of a run that has printed all it had to: 1 when it failed or when
// standard output failed on the way.
int finishOutput(bool succeeded) {
    int stdoutError = 0;
    if (!flushStandardOutput(stdoutError)) {
        std::fprintf(stderr, "pralk: cannot write to standard output: %s\n", std::strerror(stdoutError));
        return 1;
    }
    return succeeded ? 0 : 1;
}

// Says on stderr why `opened` cannot be cut or checked.
void reportImageProblem(const OpenedImage& opened, const d88::D88Image& into, std::int32_t disk) {
    const char* name = opened.name;
    const char* reason = std::strerror(opened.error);
    switch (opened.problem) {
        case ImageProblem::None:
            break;
        case ImageProblem::CannotOpen:
            // The first line is the one this tool has always given.
            std::fputs(openFailureMessage(), stderr);
            std::fprintf(stderr, "pralk: cannot open %s: %s\n", name, reason);
            break;
        case ImageProblem::CannotRead:
            std::fprintf(stderr, "pralk: cannot read %s: %s\n", name, reason);
            break;
        case ImageProblem::CannotKeep:
            std::fprintf(stderr, "pralk: cannot read %s into a temporary file: %s\n", name, reason);
            break;
        case ImageProblem::TooLarge:
            std::fprintf(stderr, "pralk: %s: more than %d MiB; no D88 image is that large\n", name, kMaxStreamMiB);
            break;
        case ImageProblem::NoHeader:
            std::fprintf(stderr, "pralk: %s: no complete D88 disk header in the file\n", name);
            break;
        case ImageProblem::NoSuchDisk:
            std::fprintf(stderr, "pralk: %s: no disk %d; the image holds disks 0 to %d\n", name, static_cast<int>(disk),
                         static_cast<int>(into.diskCount()) - 1);
            break;
        case ImageProblem::NotD88:
            std::fprintf(stderr, "pralk: %s: not a D88 image (%s)\n", name, opened.reason);
            break;
    }
}

// --merge and --salvage: every operand a dump of the same disk, the first one
// first, each opened and its disk selected as a lone image is, with the same
// messages; then the cut or the check over all of them.
int runDumps(const Options& options) {
    // The dumps beyond the first, which is `image`: made only when used, and
    // here, so that a run of one image never touches their read windows.
    static std::optional<d88::D88Image> laterDumps[kMaxDumps - 1];
    DumpSet dumps;
    FileId keep[kMaxDumps];
    const RescueRule rule = options.salvage ? RescueRule::AnyByte : RescueRule::FirstUnit;
    // In a merge, a dump that is no D88 image alone stops the run only when the
    // dumps together give no file either; the first such dump is named.
    OpenedImage refused;
    for (std::int32_t k = 0; k < options.imageCount; ++k) {
        d88::D88Image& dump = k == 0 ? image : laterDumps[k - 1].emplace();
        const OpenedImage opened = openImage(dump, options.images[k], options.disk, rule);
        const bool judgedTogether = options.merge && opened.problem == ImageProblem::NotD88;
        if (opened.problem != ImageProblem::None && !judgedTogether) {
            reportImageProblem(opened, dump, options.disk);
            return 1;
        }
        if (judgedTogether && refused.problem == ImageProblem::None) {
            refused = opened;
        }
        keep[k] = opened.file;
        dumps.add(dump, opened.name);
    }
    const OpenedImage together = judgeDumpsTogether(dumps, refused, rule);
    if (together.problem != ImageProblem::None) {
        reportImageProblem(together, image, options.disk);
        return 1;
    }
    if (!outputFolderReady(options)) {
        return 1;
    }
    if (options.check) {
        return finishOutput(printCheckDumps(dumps, options.salvage, options.color));
    }
    // The layout is the first dump's, as for one image.
    const bool judged = noteLayout(dumps.path(0));
    return finishOutput(cutDumps(dumps, keep, options.salvage) && judged);
}

int run(int argc, char** argv) {
    Options options;
    const int status = parseOptions(argc, argv, options);
    if (status != kRunOn) {
        // --help and --version answer on standard output: losing the answer is no success.
        return status == 0 ? finishOutput(true) : status;
    }
    // Several images to check, each on its own: a collection, not dumps of one disk.
    if (options.check && !options.merge && options.imageCount > 1) {
        return finishOutput(printCollection(options));
    }
    if (options.merge || options.salvage) {
        return runDumps(options);
    }
    // The image path is taken from where pralk was started, before any change of
    // directory.
    const OpenedImage opened = openImage(image, options.images[0], options.disk);
    if (opened.problem != ImageProblem::None) {
        reportImageProblem(opened, image, options.disk);
        return 1;
    }
    const ImageInput input{opened.name, opened.file};
    // The check writes nothing, but enters DIR all the same: it answers for the cut
    // that the same options would run. Without DIR it needs no folder it may write.
    if (!outputFolderReady(options)) {
        return 1;
    }
    if (options.check) {
        return finishOutput(printCheck(image, opened.name, options.color));
    }
    const bool judged = noteLayout(input.path);
    return finishOutput(cutPlan(input) && judged);
}

}  // namespace

}  // namespace pralk

int main(int argc, char** argv) { return pralk::run(argc, argv); }
