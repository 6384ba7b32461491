// SPDX-License-Identifier: MIT
// JSON text written into a caller's fixed buffer, with no allocation: handed on to
// a flush function each time the buffer fills, or, with none, cut short where it
// does not fit and counted as snprintf counts. Strings are valid JSON whatever
// bytes they hold.
#ifndef ENGINE_SUPPORT_JSON_WRITER_H
#define ENGINE_SUPPORT_JSON_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pralk {

class JsonWriter {
public:
    // Receives each full buffer, and the rest at finish().
    using Flush = void (*)(void* context, const char* text, std::size_t length);

    // With a flush function the whole buffer is used; without one, or with a
    // size of 0 (to count the length only; `buffer` may then be nullptr), the
    // last byte is kept for the NUL that finish() writes.
    JsonWriter(char* buffer, std::size_t size, Flush flush = nullptr, void* context = nullptr);

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The name of the next member of the object being written: a literal, plain
    // ASCII that needs no escape.
    template <std::size_t N>
    void key(const char (&name)[N]) {
        separate();
        if (capacity_ - used_ >= N + 2) {  // the quotes and the colon
            char* at = buffer_ + used_;
            at[0] = '"';
            std::memcpy(at + 1, name, N - 1);
            at[N] = '"';
            at[N + 1] = ':';
            used_ += N + 2;
        } else {
            put('"');
            raw(name, N - 1);
            put('"');
            put(':');
        }
        afterKey_ = true;
    }
    // A string of `length` bytes, or up to its NUL: control characters, '"' and
    // '\' escaped, valid UTF-8 passed through, and each byte that is not part of
    // valid UTF-8 written as \u00XX, its Latin-1 value. Characters U+0080 to
    // U+00FF themselves are always written as UTF-8, so such an escape always
    // stands for one such byte and the bytes can be told back.
    void string(const char* bytes, std::size_t length);
    void string(const char* text);
    // A string, or null for nullptr.
    void stringOrNull(const char* text);
    void number(std::int64_t value) {
        // Most numbers here are small: the IDs, the flags and the sector sizes.
        // Room for a comma and three digits.
        if (value >= 0 && value < 1000 && capacity_ - used_ >= 4 + 1) {
            separate();
            char* at = buffer_ + used_;
            const auto v = static_cast<std::int32_t>(value);
            if (v >= 100) {
                *at++ = static_cast<char>('0' + v / 100);
            }
            if (v >= 10) {
                *at++ = static_cast<char>('0' + v / 10 % 10);
            }
            *at++ = static_cast<char>('0' + v % 10);
            used_ = static_cast<std::size_t>(at - buffer_);
            return;
        }
        longNumber(value);
    }
    void boolean(bool value);
    void null();
    // A value the caller writes as JSON itself, for many small objects of one
    // shape: beginEncoded(most) writes what goes before a value and returns
    // where up to `most` bytes of it may be written in place, or nullptr when
    // they do not fit; endEncoded then takes the `length` bytes written there,
    // or copies them from wherever the caller wrote them instead.
    char* beginEncoded(std::size_t most) {
        separate();
        if (capacity_ - used_ < most && flush_ != nullptr && used_ > 0) {
            flush_(context_, buffer_, used_);
            handedOn_ += used_;
            used_ = 0;
        }
        return capacity_ - used_ >= most ? buffer_ + used_ : nullptr;
    }
    void endEncoded(const char* json, std::size_t length) {
        if (json == buffer_ + used_) {
            used_ += length;
        } else {
            raw(json, length);
        }
    }
    // A line end between top-level values, as JSON Lines has them.
    void newline() { put('\n'); }

    // Hands what is left to the flush function, or ends the text with a NUL;
    // returns the length of all that was written, as snprintf does.
    std::size_t finish();

private:
    void open(char bracket);
    void close(char bracket);
    // Before a value: the comma that separates it from the one before.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (depth_ > 0) {
            if (!first_[depth_]) {
                put(',');
            }
            first_[depth_] = false;
        }
    }
    void longNumber(std::int64_t value);
    void put(char c) {
        if (used_ < capacity_) {
            buffer_[used_++] = c;
        } else {
            overflow(&c, 1);
        }
    }
    void raw(const char* text, std::size_t length) {
        // A writer of size 0 may have no buffer at all.
        if (length <= capacity_ - used_ && buffer_ != nullptr) {
            std::memcpy(buffer_ + used_, text, length);
            used_ += length;
        } else {
            overflow(text, length);
        }
    }
    void overflow(const char* text, std::size_t length);

    static constexpr std::int32_t kMaxDepth = 16;

    char* buffer_;
    std::size_t capacity_;
    Flush flush_;
    void* context_;
    std::size_t used_ = 0;
    std::size_t handedOn_ = 0;  // flushed, or dropped with no flush function
    bool terminate_;
    std::int32_t depth_ = 0;
    bool first_[kMaxDepth] = {};  // no member written yet at this depth
    bool afterKey_ = false;
};

}  // namespace pralk

#endif
