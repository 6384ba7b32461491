// SPDX-License-Identifier: MIT
#include "pralk/usage_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d88/d88_format.h"

namespace pralk {

// `problem` is a printf format, so words from the command line must come as arguments, never
// inside it. The result is always 1, which lets a caller refuse and return in one statement.
int refuseCommandLine(const char* problem, ...) {
    std::fputs(kUsage, stderr);
    std::fputs("pralk: ", stderr);
    va_list args;
    va_start(args, problem);
    std::vfprintf(stderr, problem, args);
    va_end(args);
    // Starts with the line end that `problem` leaves out.
    std::fputs("\nTry 'pralk --help' for more information.\n", stderr);
    return 1;
}

// The order of the tests matters: a missing value first, then a value not wanted, and only then a
// search of the names to tell ambiguous from unknown.
int refuseOption(const char* word, int shortOption, bool missingValue, const option* longOptions) {
    // A long option is named as written, up to its '='; a short one by its letter.
    const bool isLong = word != nullptr && word[0] == '-' && word[1] == '-';
    // A null word lands here too, so the code below can read `word` freely.
    if (!isLong) {
        return missingValue ? refuseCommandLine("option '-%c' needs a value", shortOption)
                            : refuseCommandLine("unknown option '-%c'", shortOption);
    }
    const char* equals = std::strchr(word, '=');
    // For "--disk=3" the length is 6, and the precision in '%.*s' then shows "--disk" without its
    // value.
    const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
    const int shown = static_cast<int>(length);
    if (missingValue) {
        return refuseCommandLine("option '%.*s' needs a value", shown, word);
    }
    // getopt names a known option that was given a value in optopt.
    if (shortOption != 0) {
        return refuseCommandLine("option '%.*s' takes no value", shown, word);
    }
    char matches[160] = "";
    std::size_t used = 0;
    int count = 0;
    for (const option* o = longOptions; o->name != nullptr; ++o) {
        // Both dashes are skipped, since the table's names have none: "--re" compares two letters,
        // "re", with the start of each name.
        if (std::strncmp(o->name, word + 2, length - 2) != 0) {
            continue;
        }
        ++count;
        const int n = std::snprintf(matches + used, sizeof matches - used, "%s--%s", count == 1 ? "" : ", ", o->name);
        // snprintf returns the length it wanted, not what fitted. A name that does not fit leaves
        // `used` alone, so the size left cannot wrap: at 150, a piece of 20 would pass 160 and is
        // not added. `count` still grows, so a cut list is still called ambiguous.
        used += n > 0 && used + static_cast<std::size_t>(n) < sizeof matches ? static_cast<std::size_t>(n) : 0;
    }
    if (count > 1) {
        return refuseCommandLine("option '%.*s' is ambiguous: %s", shown, word, matches);
    }
    return refuseCommandLine("unknown option '%.*s'", shown, word);
}

int refuseOperands(int operands, const char* lastValueOf, const char* lastWord) {
    // Tested before the plain case, which would also match and hide the likely cause.
    if (operands == 0 && lastValueOf != nullptr) {
        return refuseCommandLine("no IMAGE given (%s took '%s' as its value)", lastValueOf, lastWord);
    }
    if (operands == 0) {
        return refuseCommandLine("no IMAGE given");
    }
    return refuseCommandLine(
        "%d images, but one cut reads one; --merge cuts several dumps of one disk, "
        "--check checks a collection",
        operands);
}

// Only emptiness is tested here; any other value gets the second message, so the caller decides
// which words to refuse.
int refuseImageName(const char* option, const char* value) {
    if (value[0] == '\0') {
        return refuseCommandLine("option '%s' needs a value", option);
    }
    return refuseCommandLine("option '%s' needs a value, not '%s', which reads as an option (./%s names a file)",
                             option, value, value);
}

int refuseCombination(const char* what, const char* const* given, std::size_t count, const char* joiner) {
    char names[160] = "";
    std::size_t used = 0;
    std::size_t listed = 0;
    std::size_t total = 0;
    // The total is needed first, because only the last name takes " or ". With the first and third
    // of three given, total is 2: the first gets no separator, the third " or ".
    for (std::size_t k = 0; k < count; ++k) {
        total += given[k] != nullptr ? 1 : 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (given[k] == nullptr) {
            continue;
        }
        ++listed;
        const char* separator = listed == 1 ? "" : listed == total ? " or " : ", ";
        const int n = std::snprintf(names + used, sizeof names - used, "%s%s", separator, given[k]);
        used += n > 0 && used + static_cast<std::size_t>(n) < sizeof names ? static_cast<std::size_t>(n) : 0;
    }
    if (total == 0) {
        return refuseCommandLine("%s", what);
    }
    return refuseCommandLine("%s%s%s", what, joiner, names);
}

int refuseDiskNumber(const char* text) {
    // Empty text starts as false, since the loop would never run to reject it.
    bool digits = *text != '\0';
    int significant = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        digits = digits && *p >= '0' && *p <= '9';
        // Counts from the first digit that is not zero, so "0012" gives 2 and "100" gives 3.
        significant += significant > 0 || *p != '0' ? 1 : 0;
    }
    // parseDiskNumber takes up to nine digits; more that are not all leading
    // zeros make a number past any image's disks.
    if (digits && significant > 9) {
        std::fprintf(stderr, "pralk: %s: too large a disk number; an image holds at most %d disks, 0 to %d\n", text,
                     static_cast<int>(d88::kMaxDisks), static_cast<int>(d88::kMaxDisks) - 1);
    } else {
        std::fprintf(stderr, "pralk: %s: not a disk number\n", text);
    }
    return 1;
}

}  // namespace pralk
