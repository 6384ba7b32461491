// SPDX-License-Identifier: MIT
#include "pralk/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pralk/stdout_log.h"

namespace pralk {

namespace {

// The errno of the first write of stdout that failed; the stream drops what it
// could not write, so a later flush may well succeed.
int firstStdoutError = 0;

}  // namespace

bool flushStandardOutput(int& error) {
    // The cut's log first: its lines come before anything the stream holds.
    int logError = 0;
    if (!flushCutLog(logError) && firstStdoutError == 0) {
        firstStdoutError = logError;
    }
    // A write the stream made on its own, when its buffer filled, leaves the
    // error mark.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && firstStdoutError == 0) {
        firstStdoutError = errno != 0 ? errno : EIO;
    }
    error = firstStdoutError;
    return firstStdoutError == 0;
}

void reportError(const char* format, ...) {
    int ignored = 0;
    flushStandardOutput(ignored);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void reportText(const char* text) { reportError("%s", text); }

void printOut(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof line) {
        logText(line, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::vector<char> whole(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        logText(whole.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}

void putOut(const char* text) { logText(text, std::strlen(text)); }

}  // namespace pralk
