// SPDX-License-Identifier: MIT
#include "tests/json_parser.h"

#include <algorithm>
#include <cstdlib>

namespace d88test {

namespace {

// Parses JSON text by recursive descent into a Json tree and looks members up in that tree.
// parseJson builds one parser for a text and calls parseDocument; parseValue picks the method for
// a value by its first byte, and objects and arrays call it again for what they hold. The methods
// share the cursor at_, which moves forward as bytes are accepted, and the reason in error_. A
// failure goes through fail, and the callers above it then give up too.
class Parser {
public:
    // The text is held by reference, so it must outlive the parser.
    explicit Parser(const std::string& text) : text_(text) {}

    bool parseDocument(Json& out) {
        skipSpace();
        if (!parseValue(out, 0)) {
            return false;
        }
        skipSpace();
        // The cursor must now be at the end: "true x" parses its first word and then fails here at
        // byte 5.
        return at_ == text_.size() || fail("text after the value");
    }

    // The cursor stays where the parse gave up, so it serves as the offset of the trouble.
    std::string error() const { return error_ + " at byte " + std::to_string(at_); }

private:
    // The outermost value has depth 0, so 65 arrays can nest and a value inside the 65th, at depth
    // 65, is refused. This bounds the recursion and with it the stack used.
    static constexpr int kMaxDepth = 64;

    // The first reason wins: a bad escape in a member name keeps its own message although
    // parseObject then calls fail again.
    bool fail(const std::string& why) {
        if (error_.empty()) {
            error_ = why;
        }
        return false;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    // Gives 0 at the end, which matches none of the characters the grammar looks for, so most
    // callers need no bounds check of their own. The cast makes bytes from 0x80 up compare as 128
    // to 255 even where char is signed.
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(text_[at_]); }

    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }

    // Looks at the word's own letters and not at what follows: "truex" passes here, and the caller
    // then stumbles over the x.
    bool literal(const char* word) {
        for (const char* p = word; *p != '\0'; ++p, ++at_) {
            if (atEnd() || text_[at_] != *p) {
                return fail(std::string("expected ") + word);
            }
        }
        return true;
    }

    // White space must already be skipped. An empty text reads as 0 here, goes to parseNumber and
    // fails with "expected a value".
    bool parseValue(Json& out, int depth) {
        if (depth > kMaxDepth) {
            return fail("too deep");
        }
        switch (peek()) {
            case '{':
                return parseObject(out, depth);
            case '[':
                return parseArray(out, depth);
            case '"':
                out.type = Json::Type::String;
                return parseString(out.string);
            case 't':
                out.type = Json::Type::Bool;
                out.boolean = true;
                return literal("true");
            case 'f':
                out.type = Json::Type::Bool;
                out.boolean = false;
                return literal("false");
            case 'n':
                out.type = Json::Type::Null;
                return literal("null");
            default:
                return parseNumber(out);
        }
    }

    bool parseObject(Json& out, int depth) {
        out.type = Json::Type::Object;
        ++at_;
        skipSpace();
        // The empty object is settled before the loop, so that inside it a name is required after
        // a comma and {"a":1,} is refused.
        if (peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            // The quote is tested first because parseString skips one byte without looking at it.
            if (peek() != '"' || !parseString(key)) {
                return fail("expected a member name");
            }
            // Refusing a repeated name keeps the names of an object unique, so a lookup has one
            // possible answer.
            if (out.has(key)) {
                return fail("member " + key + " twice");
            }
            skipSpace();
            if (peek() != ':') {
                return fail("expected ':'");
            }
            ++at_;
            skipSpace();
            Json value;
            if (!parseValue(value, depth + 1)) {
                return false;
            }
            out.members.emplace_back(key, std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parseArray(Json& out, int depth) {
        out.type = Json::Type::Array;
        ++at_;
        skipSpace();
        // As with objects, the empty case is apart from the loop: a ']' straight after a comma
        // reaches parseValue, which finds no value there.
        if (peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            Json value;
            if (!parseValue(value, depth + 1)) {
                return false;
            }
            out.items.push_back(std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool digits() {
        const std::size_t from = at_;
        while (peek() >= '0' && peek() <= '9') {
            ++at_;
        }
        return at_ > from;
    }

    bool parseNumber(Json& out) {
        const std::size_t from = at_;
        if (peek() == '-') {
            ++at_;
        }
        // After a leading zero no more digits are taken: of 01 the number is 0, and the 1 left
        // over makes the caller fail.
        if (peek() == '0') {
            ++at_;
        } else if (!digits()) {
            return fail("expected a value");
        }
        bool integral = true;
        if (peek() == '.') {
            ++at_;
            integral = false;
            if (!digits()) {
                return fail("expected digits after '.'");
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            integral = false;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!digits()) {
                return fail("expected digits in the exponent");
            }
        }
        // The copy ends right after the number, so strtod and strtoll see nothing of the text
        // behind it.
        const std::string number = text_.substr(from, at_ - from);
        out.type = Json::Type::Number;
        out.number = std::strtod(number.c_str(), nullptr);
        out.integral = integral;
        // 1000 gives integral true and integer 1000; 1e3 gives the same number but integral false
        // and integer 0. strtoll clamps a value out of range to the nearest limit.
        out.integer = integral ? std::strtoll(number.c_str(), nullptr, 10) : 0;
        return true;
    }

    bool hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const unsigned char c = peek();
            std::uint32_t v = 0;
            if (c >= '0' && c <= '9') {
                v = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v = c - 'A' + 10;
            } else {
                return fail("expected four hexadecimal digits");
            }
            // Each digit moves the earlier ones up four bits: 00e9 runs 0, 0, 14, then 14 * 16 + 9
            // = 233.
            out = out * 16 + v;
        }
        return true;
    }

    // Splits a code point into groups of six bits, the top one in the lead byte: 0x3042 is below
    // 0x10000 and gives E3 81 82. The caller must have settled surrogates, which would be encoded
    // here like any other value.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // One UTF-8 character as it stands in the text, checked whole.
    bool utf8Character(std::string& out) {
        const unsigned char lead = peek();
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would make a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would go
            // past U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return fail("a byte that is not UTF-8 in a string");
        }
        // Must come before the loop, which reads length - 1 bytes past the lead without a check of
        // its own.
        if (at_ + length > text_.size()) {
            return fail("UTF-8 cut short");
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(text_[at_ + i]);
            if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) {
                return fail("a byte that is not UTF-8 in a string");
            }
        }
        out.append(text_, at_, length);
        at_ += length;
        return true;
    }

    // Appends to out without clearing it, so callers hand in an empty string. The cursor must be
    // on the opening quote.
    bool parseString(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (atEnd()) {
                return fail("a string without its end");
            }
            const unsigned char c = peek();
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return fail("a control character in a string");
            }
            if (c >= 0x80) {
                if (!utf8Character(out)) {
                    return false;
                }
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // A text that ends after the backslash reads as 0 here and falls to the default case.
            const unsigned char e = peek();
            ++at_;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += static_cast<char>(e);
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) {
                        return false;
                    }
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("a lone low surrogate");
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        // The comma operators step past the backslash and the 'u' before the next
                        // look, and the order of the tests keeps low from being compared before
                        // hex4 has filled it.
                        if (peek() != '\\' || (++at_, peek() != 'u') || (++at_, !hex4(low)) || low < 0xDC00 ||
                            low > 0xDFFF) {
                            return fail("a high surrogate without its low one");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return fail("an unknown escape");
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string error_;
};

// Shared by the lookups that find nothing, so operator[] can return a reference, and a chain such
// as v["a"]["b"] stays valid when "a" is absent.
const Json kNull;

}  // namespace

// Also true for a member whose value is null, which operator[] alone cannot tell from a missing
// one.
bool Json::has(const std::string& key) const {
    return std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.first == key; });
}

const Json& Json::operator[](const std::string& key) const {
    for (const auto& [name, value] : members) {
        if (name == key) {
            return value;
        }
    }
    return kNull;
}

// out is reset first, so nothing of an earlier parse remains. After a failure it holds what was
// read up to there; error is written only then.
bool parseJson(const std::string& text, Json& out, std::string& error) {
    Parser parser(text);
    out = Json{};
    if (!parser.parseDocument(out)) {
        error = parser.error();
        return false;
    }
    return true;
}

}  // namespace d88test
