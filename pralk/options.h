// The command line of pralk.
#ifndef PRALK_OPTIONS_H
#define PRALK_OPTIONS_H

#include <cstdint>

namespace pralk {

enum class ColorMode { Auto, Never, Always };

struct Options {
    const char* image = nullptr;
    const char* directory = nullptr;  // nullptr: the current directory
    std::int32_t disk = 0;
    bool check = false;  // report what a cut would give instead of cutting
    ColorMode color = ColorMode::Auto;
};

// parseOptions' answer when the run goes on.
inline constexpr int kRunOn = -1;

// Reads argv into `options`. Returns kRunOn, or the exit status of a run that ends
// here: after --help or --version, or a wrong command line, already reported.
int parseOptions(int argc, char** argv, Options& options);

}  // namespace pralk

#endif
