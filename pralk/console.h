// SPDX-License-Identifier: MIT
// The command's standard output and standard error: lines to stderr that keep
// their place among the lines of stdout, and the flush whose failure the run's
// status reports.
#ifndef PRALK_CONSOLE_H
#define PRALK_CONSOLE_H

#include <cstddef>
#include <vector>

namespace pralk {

// The command's name, which every line on standard error begins with.
inline constexpr const char* kProgram = "pralk";

// Flushes stdout. False when this or any earlier flush failed, with the errno of
// the first failure in `error`: lines lost on the way are lost for good.
bool flushStandardOutput(int& error);

// Writes a line to stderr after flushing stdout, so that both keep their order
// when they go to the same place.
[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

// Writes to standard output, through its log (pralk/stdout_log.h).
[[gnu::format(printf, 1, 2)]] void printOut(const char* format, ...);
void putOut(const char* text);

// reportError of `text` as it is.
void reportText(const char* text);

// Hands `say` the whole text that `render(out, size)` makes, which returns the
// length the whole text needs, as snprintf does: in `room` when it fits, in
// memory of its length when it does not (a path may be as long as it likes).
// Nothing when the text is empty.
template <typename Render, typename Say>
void sayRendered(char* room, std::size_t size, Render render, Say say) {
    const std::size_t length = render(room, size);
    if (length == 0) {
        return;
    }
    if (length < size) {
        say(room);
        return;
    }
    std::vector<char> whole(length + 1);
    render(whole.data(), whole.size());
    say(whole.data());
}

// The same to stderr after flushing stdout, as reportError writes.
template <typename Render>
void reportRendered(char* room, std::size_t size, Render render) {
    sayRendered(room, size, render, reportText);
}

}  // namespace pralk

#endif
