// SPDX-License-Identifier: MIT
#include "tests/json_oracle.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace d88test {

namespace {

using Oracle = nlohmann::ordered_json;

// Turns JSON text into the plain Json tree the tests read. parseJson lets nlohmann/json parse the
// text while a callback watches for repeated names, and fromOracle then copies the library's value
// recursively. Text that fails either test never reaches fromOracle, and `out` stays the null
// value it was reset to. Looking up a name that is not there gives the shared kNull.
Json fromOracle(const Oracle& value) {
    Json out;
    switch (value.type()) {
        case Oracle::value_t::null:
            break;
        case Oracle::value_t::boolean:
            out.type = Json::Type::Bool;
            out.boolean = value.get<bool>();
            break;
        case Oracle::value_t::number_integer:
            out.type = Json::Type::Number;
            out.integral = true;
            out.integer = value.get<std::int64_t>();
            out.number = static_cast<double>(out.integer);
            break;
        case Oracle::value_t::number_unsigned: {
            out.type = Json::Type::Number;
            const auto u = value.get<std::uint64_t>();
            // The library gives integers without a minus sign as unsigned. One above the signed
            // maximum, such as 9223372036854775808, keeps only its double, and asInt gives -1 for
            // it.
            out.integral = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            out.integer = out.integral ? static_cast<std::int64_t>(u) : 0;
            out.number = static_cast<double>(u);
            break;
        }
        // integral stays false, so asInt gives -1 even for 3.0.
        case Oracle::value_t::number_float:
            out.type = Json::Type::Number;
            out.number = value.get<double>();
            break;
        case Oracle::value_t::string:
            out.type = Json::Type::String;
            out.string = value.get<std::string>();
            break;
        case Oracle::value_t::array:
            out.type = Json::Type::Array;
            for (const Oracle& item : value) {
                out.items.push_back(fromOracle(item));
            }
            break;
        case Oracle::value_t::object:
            out.type = Json::Type::Object;
            // ordered_json keeps members as written, which the tests that compare key order rely
            // on.
            for (const auto& [key, member] : value.items()) {
                out.members.emplace_back(key, fromOracle(member));
            }
            break;
        default:  // binary and discarded values: no JSON text gives them
            out.type = Json::Type::Null;
            break;
    }
    return out;
}

// Returned by reference from operator[], so it has to outlive the call.
const Json kNull;

}  // namespace

bool Json::has(const std::string& key) const {
    return std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.first == key; });
}

// A missing name gives null, so o["a"]["b"] can be read without first asking for "a".
const Json& Json::operator[](const std::string& key) const {
    for (const auto& [name, value] : members) {
        if (name == key) {
            return value;
        }
    }
    return kNull;
}

bool parseJson(const std::string& text, Json& out, std::string& error) {
    out = Json{};
    // The parser keeps one member of a name given twice; the names of each open
    // object are watched as it goes.
    std::vector<std::set<std::string>> open;
    std::string twice;
    const Oracle::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event, Oracle& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) {
            // One set for each open object: {"a":{"a":1}} repeats nothing, while {"a":1,"a":2}
            // does.
            open.emplace_back();
        } else if (event == nlohmann::json::parse_event_t::object_end) {
            open.pop_back();
        } else if (event == nlohmann::json::parse_event_t::key &&
                   !open.back().insert(parsed.get<std::string>()).second && twice.empty()) {
            twice = parsed.get<std::string>();
        }
        // False would make the parser drop the value.
        return true;
    };
    Oracle value;
    try {
        value = Oracle::parse(text, watch);
    } catch (const nlohmann::json::parse_error& e) {
        error = e.what();
        return false;
    }
    // Parsing goes on past a repeat, so a syntax error further on is reported instead of it.
    if (!twice.empty()) {
        error = "member " + twice + " twice";
        return false;
    }
    out = fromOracle(value);
    return true;
}

}  // namespace d88test
