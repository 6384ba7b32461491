/*
 * Turns the command line into an Options, or answers it on the spot. The getopt_long loop collects
 * the options, then the image argument and the disk number are checked. The result is kRunOn when
 * the caller is to go on, otherwise an exit status: 0 after help or version, 1 after a wrong
 * command line.
 */
#include "tool/options.h"

#include <getopt.h>

#include <cstdio>

#include "d88/disk_number.h"

namespace pralk {

namespace {

// What a wrong command line has always been answered with.
constexpr const char* kUsage = "Usage: pralk [d88file]\n";

constexpr const char* kHelp =
    "Usage: pralk [OPTION]... IMAGE\n"
    "Cuts DRIVER, PROG, PCMDAT and MUS00 to MUS10 out of disk 0 of the D88 image\n"
    "IMAGE into the current directory, replacing files of those names.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, which must exist\n"
    "  -d, --disk=N         cut from disk N of the image (from 0)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   end the options, for an IMAGE whose name begins with '-'\n"
    "\n"
    "The manual page pralk(1) lists every message and exit status.\n";

// With a null flag getopt_long returns the last column, so a long option reaches the same case as
// its letter; the zero row ends the table.
constexpr option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"disk", required_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int parseOptions(int argc, char** argv, Options& options) {
    // getopt names the command by argv[0] in its messages; they say "pralk" however
    // the command was started, as every other message does.
    static char commandName[] = "pralk";
    if (argc > 0) {
        argv[0] = commandName;
    }
    // Kept as text until the loop ends: of several -d only the last is parsed, and a wrong
    // argument count is reported before a bad number.
    const char* diskText = nullptr;
    for (;;) {
        const int opt = getopt_long(argc, argv, "C:d:hV", kLongOptions, nullptr);
        if (opt == -1) {
            break;
        }
        switch (opt) {
            case 'C':
                options.directory = optarg;
                break;
            case 'd':
                diskText = optarg;
                break;
            // Returns at once, so arguments after it are not looked at.
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 'V':
                std::puts("pralk " PRALK_VERSION);
                return 0;
            default:  // getopt has named the option
                std::fputs(kUsage, stderr);
                return 1;
        }
    }
    // optind is now the first argument that is no option: "pralk -d 1 a.d88" gives 4 - 3 = 1, a
    // bare "pralk" 1 - 1 = 0.
    if (argc - optind != 1) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    options.image = argv[optind];
    if (diskText != nullptr && !d88::parseDiskNumber(diskText, options.disk)) {
        std::fprintf(stderr, "pralk: %s: not a disk number\n", diskText);
        return 1;
    }
    return kRunOn;
}

}  // namespace pralk
