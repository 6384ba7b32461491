// SPDX-License-Identifier: MIT
#include "pralk/stdout_log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "engine/support/write_all.h"

namespace pralk {

namespace {

// Room for a line of any length a check gives (a JSON line is some 25 KB);
// what a full log keeps of a line begun moves to its start.
constexpr std::size_t kLogSize = std::size_t{1024} * 1024;
// Whole lines go out once they come to this much, as a stream's blocks would,
// but never a line cut in two.
std::size_t writeAt = 4096;

char logText_[kLogSize];
// What the log holds, how much of it ends on a line end, and how much of it has
// been written; sig_atomic_t so that the handler reads each whole.
volatile std::sig_atomic_t logLength = 0;
volatile std::sig_atomic_t lineLength = 0;
volatile std::sig_atomic_t logWritten = 0;
// Set while a flush writes, so that the handler does not write the same bytes.
volatile std::sig_atomic_t flushing = 0;
// -1 until the first text asks whether standard output is a terminal.
int terminal = -1;
// The errno of a write the log made on its own that failed, for the next flush to report.
int pendingError = 0;

// Writes [from, to) of the log; false with the errno in `error` on a failure.
// Only write(2): the signal handler calls it too.
bool writeOut(std::size_t from, std::size_t to, int& error) {
    return writeAll(STDOUT_FILENO, logText_ + from, to - from, error);
}

// Writes the log up to `upTo` (written or dropped, it leaves the log) and keeps
// what follows, at the start.
bool flushUpTo(std::size_t upTo, int& error) {
    const auto length = static_cast<std::size_t>(logLength);
    const auto written = static_cast<std::size_t>(logWritten);
    flushing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    error = 0;
    const bool ok = written >= upTo || writeOut(written, upTo, error);
    const std::size_t rest = length - upTo;
    std::memmove(logText_, logText_ + upTo, rest);
    const auto lines = static_cast<std::size_t>(lineLength);
    logWritten = 0;
    lineLength = static_cast<std::sig_atomic_t>(lines > upTo ? lines - upTo : 0);
    logLength = static_cast<std::sig_atomic_t>(rest);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    flushing = 0;
    return ok;
}

// A flush the log makes on its own: a failure is kept for the next flush to report.
void flushOnItsOwn(std::size_t upTo) {
    int error = 0;
    if (!flushUpTo(upTo, error) && pendingError == 0) {
        pendingError = error;
    }
}

extern "C" void flushAndDie(int sig) {
    flushCutLogForSignal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

bool flushCutLog(int& error) {
    const auto length = static_cast<std::size_t>(logLength);
    bool ok = length == static_cast<std::size_t>(logWritten) || flushUpTo(length, error);
    if (pendingError != 0) {
        error = pendingError;
        pendingError = 0;
        ok = false;
    }
    return ok;
}

void logText(const char* text, std::size_t length) {
    while (length > 0) {
        if (static_cast<std::size_t>(logLength) + length > kLogSize) {
            // The whole lines held first; a line longer than the log goes out in parts.
            const auto lines = static_cast<std::size_t>(lineLength);
            flushOnItsOwn(lines > 0 ? lines : static_cast<std::size_t>(logLength));
        }
        const auto at = static_cast<std::size_t>(logLength);
        const std::size_t part = std::min(length, kLogSize - at);
        std::copy_n(text, part, logText_ + at);
        // Past the last line end of the part, if it has one.
        const void* last = memrchr(text, '\n', part);
        const std::size_t lineEnd = last == nullptr ? 0 : static_cast<const char*>(last) - text + 1;
        // The bytes first, then the lengths the handler reads.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (lineEnd > 0) {
            lineLength = static_cast<std::sig_atomic_t>(at + lineEnd);
        }
        logLength = static_cast<std::sig_atomic_t>(at + part);
        text += part;
        length -= part;
    }
    if (terminal < 0) {
        terminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    }
    // A terminal shows each line as it comes, as a line-buffered stream would.
    const auto lines = static_cast<std::size_t>(lineLength);
    if (lines > 0 && (terminal == 1 || lines >= writeAt)) {
        flushOnItsOwn(lines);
    }
}

void setLogBlock(std::size_t bytes) { writeAt = std::min(bytes, kLogSize); }

void logCutting(const char* name) {
    static constexpr char kPrefix[] = "cutting ... ";
    logText(kPrefix, sizeof kPrefix - 1);
    logText(name, std::strlen(name));
    logText("\n", 1);
}

void flushCutLogForSignal() {
    if (flushing != 0) {
        return;
    }
    const int saved = errno;
    const auto lines = static_cast<std::size_t>(lineLength);
    const auto written = static_cast<std::size_t>(logWritten);
    if (written < lines) {
        int ignored = 0;
        writeOut(written, lines, ignored);
        logWritten = static_cast<std::sig_atomic_t>(lines);
    }
    errno = saved;
}

void flushLogOnSignals() {
    struct sigaction action {};
    action.sa_handler = flushAndDie;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored or handled by whoever runs us stays as it is.
        struct sigaction old {};
        if (sigaction(sig, &action, &old) == 0 && old.sa_handler != SIG_DFL) {
            sigaction(sig, &old, nullptr);
        }
    }
}

}  // namespace pralk
