// SPDX-License-Identifier: MIT
#include "engine/render/json_text.h"

namespace pralk {

// Gathers the pieces a JsonWriter flushes into one string, and strips message lines to their
// words.
void appendJsonText(void* context, const char* text, std::size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

std::string messageWords(const std::string& line) {
    constexpr char kProgram[] = "pralk: ";
    // sizeof counts the ending NUL, so 7 characters are compared; other lines keep their
    // beginning.
    std::string words = line.compare(0, sizeof kProgram - 1, kProgram) == 0 ? line.substr(sizeof kProgram - 1) : line;
    while (!words.empty() && words.back() == '\n') {
        words.pop_back();
    }
    return words;
}

}  // namespace pralk
