// SPDX-License-Identifier: MIT
// A disk number as a user writes it on a command line.
#ifndef ENGINE_SUPPORT_DISK_NUMBER_H
#define ENGINE_SUPPORT_DISK_NUMBER_H

#include <cstdint>
#include <cstring>

namespace pralk {

// Plain decimal digits only, no sign or space, few enough that the value fits.
inline bool parseDiskNumber(const char* text, std::int32_t& out) {
    if (*text == '\0' || std::strlen(text) > 9) {
        return false;
    }
    std::int32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    out = value;
    return true;
}

}  // namespace pralk

#endif
