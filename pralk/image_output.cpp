// SPDX-License-Identifier: MIT
#include "pralk/image_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace pralk {

// A null OUT, as parseOptions passes on for a plain cut, counts as not standard output.
bool isStandardOutput(const char* out) { return out != nullptr && std::strcmp(out, "-") == 0; }

std::FILE* progressStream(const char* out) { return isStandardOutput(out) ? stderr : stdout; }

// Null comes back as null, so a caller needs an OUT before it prints the result.
const char* outputName(const char* out) { return isStandardOutput(out) ? "standard output" : out; }

bool standardOutputTakesImage(const char* out) {
    if (!isStandardOutput(out) || isatty(STDOUT_FILENO) != 1) {
        return true;
    }
    std::fputs("pralk: not writing a disk image to a terminal; redirect standard output to a file or a pipe\n", stderr);
    return false;
}

std::int32_t outputAmong(const char* out, const FileId* keep, std::int32_t count) {
    // For "-" the open descriptor is compared, since fileAmong would be given "-" as a file's
    // name.
    return isStandardOutput(out) ? descriptorAmong(STDOUT_FILENO, keep, count) : fileAmong(out, keep, count);
}

bool beginOutput(ImageOutput& output, const char* out, const FileId* keep, std::int32_t keepCount,
                 Durability durability) {
    if (!isStandardOutput(out)) {
        return output.begin(out, keep, keepCount, durability);
    }
    // What stdio holds goes before the image, not into it.
    std::fflush(stdout);
    return output.beginDescriptor(STDOUT_FILENO, keep, keepCount, durability);
}

ReplacementFailure failureOf(const ImageOutput& output, const char* out) {
    ReplacementFailure f;
    f.failure = output.failure();
    f.error = output.error();
    struct stat st {};
    // Looked up when this is called, after the failure. Since lstat does not follow links, a
    // dangling link counts as an existing name; for "-" the lookup is skipped and the answer is
    // false.
    f.nameExisted = !isStandardOutput(out) && lstat(out, &st) == 0;
    return f;
}

}  // namespace pralk
