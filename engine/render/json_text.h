// SPDX-License-Identifier: MIT
// A JSON object made into text for a front end to print: one line, its end
// included, as the check's JSON Lines have it; and the words of a message line
// without the program's name, for an object that carries what standard error says.
#ifndef ENGINE_RENDER_JSON_TEXT_H
#define ENGINE_RENDER_JSON_TEXT_H

#include <cstddef>
#include <string>

#include "engine/support/json_writer.h"

namespace pralk {

// A JsonWriter flush function that appends to the std::string `context`.
void appendJsonText(void* context, const char* text, std::size_t length);

// The value that write(JsonWriter&) writes, and a line end.
template <typename Write>
std::string jsonLine(Write write) {
    std::string text;
    char buffer[4096];
    JsonWriter out(buffer, sizeof buffer, appendJsonText, &text);
    write(out);
    out.newline();
    out.finish();
    return text;
}

// `line` without the "pralk: " it begins with and its line end.
std::string messageWords(const std::string& line);

}  // namespace pralk

#endif
