// SPDX-License-Identifier: MIT
// Text appended to a caller's fixed buffer, as snprintf writes it: cut short
// where it does not fit, and counting the length the whole text needs.
#ifndef ENGINE_SUPPORT_TEXT_BUFFER_H
#define ENGINE_SUPPORT_TEXT_BUFFER_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace pralk {

class TextBuffer {
public:
    TextBuffer(char* out, std::size_t size) : out_(out), size_(size) {
        if (size_ > 0) {
            out_[0] = '\0';
        }
    }

    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        const std::size_t at = used_ < size_ ? used_ : size_;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(at < size_ ? out_ + at : nullptr, size_ - at, format, args);
        va_end(args);
        used_ += n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    std::size_t length() const { return used_; }
    bool empty() const { return used_ == 0; }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace pralk

#endif
