// SPDX-License-Identifier: MIT
// The JSON the tests read, parsed by nlohmann/json, which shares no code with
// the writer under test: strict RFC 8259 (no trailing commas or leading zeros,
// no control characters or bytes that are not UTF-8 in strings, no lone
// surrogates, nothing after the value but white space), and here also no
// object naming a member twice. The value comes back as a plain tree with
// strings in UTF-8, for the tests to read.
#ifndef TESTS_JSON_ORACLE_H
#define TESTS_JSON_ORACLE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace d88test {

struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;     // the number was written without fraction or exponent, within 64 bits
    std::int64_t integer = 0;  // its value then
    std::string string;
    std::vector<Json> items;                            // an array's
    std::vector<std::pair<std::string, Json>> members;  // an object's, in order

    bool isNull() const { return type == Type::Null; }
    bool has(const std::string& key) const;
    // The member `key`, or a null value when there is none.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](std::size_t i) const { return items.at(i); }
    std::size_t size() const { return type == Type::Object ? members.size() : items.size(); }
    // An integer's value; -1 for anything else (the tests compare what they expect).
    std::int64_t asInt() const { return type == Type::Number && integral ? integer : -1; }
};

// Parses the whole of `text`. False with why in `error`.
bool parseJson(const std::string& text, Json& out, std::string& error);

}  // namespace d88test

#endif
