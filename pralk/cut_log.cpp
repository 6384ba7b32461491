// SPDX-License-Identifier: MIT
#include "pralk/cut_log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace pralk {

namespace {

// More than the lines of the plan's fourteen files; a fuller log is written out.
constexpr std::size_t kLogSize = 4096;

char logText[kLogSize];
// What the log holds, and how much of it has been written; sig_atomic_t so
// that the handler reads each whole.
volatile std::sig_atomic_t logLength = 0;
volatile std::sig_atomic_t logWritten = 0;
// Set while a flush writes, so that the handler does not write the same bytes.
volatile std::sig_atomic_t flushing = 0;
// -1 until the first line asks whether standard output is a terminal.
int terminal = -1;

// Writes [from, to) of the log; false with errno on a failure.
bool writeOut(std::size_t from, std::size_t to) {
    while (from < to) {
        const ssize_t n = write(STDOUT_FILENO, logText + from, to - from);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        from += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool flushCutLog(int& error) {
    const auto length = static_cast<std::size_t>(logLength);
    const auto written = static_cast<std::size_t>(logWritten);
    if (written == length) {
        return true;
    }
    flushing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool ok = writeOut(written, length);
    error = ok ? 0 : errno;
    // Written or dropped: either way the log starts afresh.
    logWritten = 0;
    logLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    flushing = 0;
    return ok;
}

void logCutting(const char* name) {
    static constexpr char kPrefix[] = "cutting ... ";
    const std::size_t nameLength = std::strlen(name);
    const std::size_t line = sizeof kPrefix - 1 + nameLength + 1;
    int ignored = 0;
    if (static_cast<std::size_t>(logLength) + line > kLogSize) {
        flushCutLog(ignored);
    }
    const auto at = static_cast<std::size_t>(logLength);
    if (at + line <= kLogSize) {
        // The line is no C string: the log's length says where it ends.
        std::copy_n(kPrefix, sizeof kPrefix - 1, logText + at);
        std::copy_n(name, nameLength, logText + at + sizeof kPrefix - 1);
        logText[at + line - 1] = '\n';
        // The bytes first, then the length the handler reads.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        logLength = static_cast<std::sig_atomic_t>(at + line);
    }
    if (terminal < 0) {
        terminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    }
    // A terminal shows each line as it comes, as a line-buffered stream would.
    if (terminal == 1) {
        flushCutLog(ignored);
    }
}

void flushCutLogForSignal() {
    if (flushing != 0) {
        return;
    }
    const int saved = errno;
    const auto length = static_cast<std::size_t>(logLength);
    const auto written = static_cast<std::size_t>(logWritten);
    if (written < length) {
        writeOut(written, length);
        logWritten = static_cast<std::sig_atomic_t>(length);
    }
    errno = saved;
}

}  // namespace pralk
