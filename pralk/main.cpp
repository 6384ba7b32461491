// pralk: cuts the driver, program, PCM data and music files out of one disk of a
// D88 image (the first unless told otherwise) into the current directory or another.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "d88/d88_image.h"
#include "engine/cut_file.h"
#include "pralk/check_output.h"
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

// --merge and --salvage: every operand a dump of the same disk, the first one
// first, each opened and its disk selected as a lone image would be, with the
// same messages; then the cut or the check over all of them.
int runDumps(const Options& options) {
    // The dumps beyond the first, which is `image`: made only when used, and
    // here, so that a run of one image never touches their read windows.
    static std::optional<d88::D88Image> laterDumps[kMaxImages - 1];
    DumpSet dumps;
    FileId keep[kMaxImages];
    // Without --merge several images are a collection to check, not dumps of one disk.
    const std::int32_t count = options.merge ? options.imageCount : 1;
    for (std::int32_t k = 0; k < count; ++k) {
        const char* path = options.images[k];
        d88::D88Image& dump = k == 0 ? image : laterDumps[k - 1].emplace();
        if (!dump.open(path)) {
            std::fputs(openFailureMessage(), stderr);
            return 1;
        }
        if (!dump.selectDisk(options.disk)) {
            if (dump.ioErrors().count != 0) {
                std::fprintf(stderr, "pralk: cannot read %s: %s\n", path, std::strerror(dump.ioErrors().lastErrno));
            } else if (dump.diskCount() == 0 || options.disk < dump.diskCount()) {
                std::fprintf(stderr, "pralk: %s: no complete D88 disk header in the file\n", path);
            } else {
                std::fprintf(stderr, "pralk: %s: no disk %d; the image holds disks 0 to %d\n", path,
                             static_cast<int>(options.disk), static_cast<int>(dump.diskCount()) - 1);
            }
            return 1;
        }
        keep[k] = fileIdOf(path);
        dumps.add(dump, path);
    }
    if (options.directory != nullptr && !enterOutputDirectory(options.directory)) {
        return 1;
    }
    const bool succeeded =
        options.check ? printCheckDumps(dumps, options.salvage, options.color) : cutDumps(dumps, keep, options.salvage);
    return finishOutput(succeeded);
}

int run(int argc, char** argv) {
    Options options;
    const int status = parseOptions(argc, argv, options);
    if (status != kRunOn) {
        // --help and --version answer on standard output: losing the answer is no success.
        return status == 0 ? finishOutput(true) : status;
    }
    if (options.merge || options.salvage) {
        return runDumps(options);
    }
    // The image path is taken from where pralk was started, before any change of
    // directory.
    const char* path = options.image;
    if (!image.open(path)) {
        std::fputs(openFailureMessage(), stderr);
        return 1;
    }
    const ImageInput input{path, fileIdOf(path)};
    if (!image.selectDisk(options.disk)) {
        // A file that fails to read is not a file without a disk. A disk the scan
        // found fails to select only when its header no longer reads in full.
        if (image.ioErrors().count != 0) {
            std::fprintf(stderr, "pralk: cannot read %s: %s\n", path, std::strerror(image.ioErrors().lastErrno));
        } else if (image.diskCount() == 0 || options.disk < image.diskCount()) {
            std::fprintf(stderr, "pralk: %s: no complete D88 disk header in the file\n", path);
        } else {
            std::fprintf(stderr, "pralk: %s: no disk %d; the image holds disks 0 to %d\n", path,
                         static_cast<int>(options.disk), static_cast<int>(image.diskCount()) - 1);
        }
        return 1;
    }
    if (options.directory != nullptr && !enterOutputDirectory(options.directory)) {
        return 1;
    }
    // The check writes nothing, but enters DIR all the same: it answers for the cut
    // that the same options would run.
    const bool succeeded = options.check ? printCheck(image, path, options.color) : cutPlan(input);
    return finishOutput(succeeded);
}

}  // namespace

}  // namespace pralk

int main(int argc, char** argv) { return pralk::run(argc, argv); }
