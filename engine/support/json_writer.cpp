// SPDX-License-Identifier: MIT
#include "engine/support/json_writer.h"

#include <cstring>

namespace pralk {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at text[0] (of `left` bytes, the first
// at least 0x80), or 0 when it is none: no overlong form, no surrogate, nothing
// past U+10FFFF.
std::size_t utf8Length(const unsigned char* text, std::size_t left) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so that text[1] is not read past the end of a cut-off sequence.
    if (left < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(text[i])) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// Without a flush one byte is held back for the terminating NUL. With size 0 the capacity is 0 and
// the flush is dropped, so the writer only counts.
JsonWriter::JsonWriter(char* buffer, std::size_t size, Flush flush, void* context)
    : buffer_(buffer),
      capacity_(flush != nullptr || size == 0 ? size : size - 1),
      flush_(size > 0 ? flush : nullptr),
      context_(context),
      terminate_(flush == nullptr && size > 0) {}

// Fills the buffer and hands it on each time it is full. With capacity 8, 6 used and 5 bytes to
// add, 2 are copied, 8 are flushed and the last 3 start the buffer anew. handedOn_ + used_ stays
// the length of all text so far.
void JsonWriter::overflow(const char* text, std::size_t length) {
    while (length > 0) {
        const std::size_t room = capacity_ - used_;
        const std::size_t n = length < room ? length : room;
        if (n > 0 && buffer_ != nullptr) {
            std::memcpy(buffer_ + used_, text, n);
        }
        used_ += n;
        text += n;
        length -= n;
        if (used_ < capacity_) {
            return;
        }
        // used_ stays at capacity_ from here on, so later text finds no room and is counted whole.
        if (flush_ == nullptr) {
            // The text goes on being counted, not kept.
            handedOn_ += length;
            return;
        }
        flush_(context_, buffer_, used_);
        handedOn_ += used_;
        used_ = 0;
    }
}

void JsonWriter::open(char bracket) {
    separate();
    put(bracket);
    if (depth_ + 1 < kMaxDepth) {
        ++depth_;
        // The new level has no member yet.
        first_[depth_] = true;
    }
}

void JsonWriter::close(char bracket) {
    // No separate() here, unlike in open and the values: a closing bracket takes no comma before
    // it.
    put(bracket);
    if (depth_ > 0) {
        --depth_;
    }
    afterKey_ = false;
}

// Bytes that need no change are gathered and written in one piece; an escape first writes the run
// before it, then starts a new run behind itself. Valid UTF-8 passes through unchanged.
void JsonWriter::string(const char* bytes, std::size_t length) {
    separate();
    put('"');
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t plain = 0;  // start of the run of bytes that go out as they are
    std::size_t i = 0;
    while (i < length) {
        const unsigned char b = text[i];
        if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0x80) {
            const std::size_t n = utf8Length(text + i, length - i);
            if (n > 0) {
                i += n;
                continue;
            }
        }
        raw(bytes + plain, i - plain);
        char escape[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0x0F]};
        std::size_t escapeLength = 6;
        const char* shortForm = nullptr;
        switch (b) {
            case '"':
                shortForm = "\\\"";
                break;
            case '\\':
                shortForm = "\\\\";
                break;
            case '\b':
                shortForm = "\\b";
                break;
            case '\f':
                shortForm = "\\f";
                break;
            case '\n':
                shortForm = "\\n";
                break;
            case '\r':
                shortForm = "\\r";
                break;
            case '\t':
                shortForm = "\\t";
                break;
            default:
                break;
        }
        if (shortForm != nullptr) {
            escape[0] = shortForm[0];
            escape[1] = shortForm[1];
            escapeLength = 2;
        }
        raw(escape, escapeLength);
        ++i;
        plain = i;
    }
    raw(bytes + plain, length - plain);
    put('"');
}

void JsonWriter::string(const char* text) { string(text, std::strlen(text)); }

void JsonWriter::stringOrNull(const char* text) {
    if (text == nullptr) {
        null();
    } else {
        string(text);
    }
}

void JsonWriter::longNumber(std::int64_t value) {
    separate();
    // Filled from the end, lowest digit first: for -120 come 0, 2, 1 and then the sign. The
    // longest value takes 19 digits and a sign.
    char digits[24];
    std::size_t at = sizeof digits;
    // In unsigned arithmetic, so that the most negative value has a magnitude.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The body runs at least once, so that 0 gives one digit.
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        digits[--at] = '-';
    }
    raw(digits + at, sizeof digits - at);
}

void JsonWriter::boolean(bool value) {
    separate();
    if (value) {
        raw("true", 4);
    } else {
        raw("false", 5);
    }
}

void JsonWriter::null() {
    separate();
    raw("null", 4);
}

std::size_t JsonWriter::finish() {
    // Taken before the flush below moves used_ into handedOn_. It counts text that did not fit as
    // well, but not the NUL.
    const std::size_t total = handedOn_ + used_;
    if (flush_ != nullptr) {
        if (used_ > 0) {
            flush_(context_, buffer_, used_);
        }
        handedOn_ += used_;
        used_ = 0;
    } else if (terminate_) {
        // used_ is at most capacity_, which is size - 1 here, so the NUL fits even in a full
        // buffer.
        buffer_[used_] = '\0';
    }
    return total;
}

}  // namespace pralk
