// SPDX-License-Identifier: MIT
#include "pralk/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/support/disk_number.h"
#include "pralk/image_output.h"
#include "pralk/usage_error.h"

namespace pralk {

namespace {

constexpr const char* kHelp =
    "Usage: pralk [OPTION]... IMAGE\n"
    "  or:  pralk [OPTION]... --merge IMAGE IMAGE...\n"
    "  or:  pralk --check [--json] [-d N] IMAGE IMAGE...\n"
    "  or:  pralk [--check [--json]] [-d N] [--merge] --repair-to=OUT DUMP...\n"
    "  or:  pralk [--check [--json]] --put=OUT [-d N] [-C DIR] IMAGE\n"
    "Cuts DRIVER, PROG, PCMDAT and MUS00 to MUS10 out of disk 0 of the D88 image\n"
    "IMAGE into the current directory, replacing files of those names. IMAGE may\n"
    "be - for standard input, or a pipe: either is read in whole first.\n"
    "With --check and several images, prints one line for each.\n"
    "\n"
    "  -C, --directory=DIR  write the files into DIR, which must exist\n"
    "  -d, --disk=N         cut from disk N of the image (from 0)\n"
    "      --check          write no file: report what each file would get, and\n"
    "                       map the sectors of the tracks the plan touches;\n"
    "                       status 0 only when every file would be complete\n"
    "      --color=WHEN     color the check: never, always, or auto (on a\n"
    "                       terminal, unless NO_COLOR is set)\n"
    "      --salvage        go on past a missing or short sector; holes become\n"
    "                       zeros and are named on standard error\n"
    "      --merge          every IMAGE is a dump of the same disk, the first one\n"
    "                       first: each sector from the first that read it cleanly\n"
    "      --repair-to=OUT  write the merged disks of the dumps (or of one image),\n"
    "                       every disk (with -d, that one), track and record, as\n"
    "                       the D88 image OUT (IMD when OUT ends in .imd), and\n"
    "                       cut no file; an account of what is not clean on\n"
    "                       stderr\n"
    "      --put=OUT        write OUT, a copy of IMAGE whose disk holds the files\n"
    "                       found in DIR (or here) in their sectors; with --check,\n"
    "                       write nothing and say what each file would change\n"
    "                       (OUT - for either: the image on standard output)\n"
    "      --json           with --check: the report as JSON, one object on a\n"
    "                       line for each image; with --put, the put's plan,\n"
    "                       and with --repair-to, the repair's account, as one\n"
    "                       object on standard output\n"
    "      --sync           flush each file to the disk before it replaces its\n"
    "                       name, and the folder after the last one\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   end the options, for an IMAGE whose name begins with '-'\n"
    "\n"
    "The manual page pralk(1) lists every message and exit status.\n";

// Long options without a short form.
constexpr int kCheck = 256;
constexpr int kColor = 257;
constexpr int kMerge = 258;
constexpr int kSalvage = 259;
constexpr int kPut = 260;
constexpr int kSync = 261;
constexpr int kRepairTo = 262;
constexpr int kJson = 263;

// One a line, as the list grows.
// clang-format off
constexpr option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"disk", required_argument, nullptr, 'd'},
    {"check", no_argument, nullptr, kCheck},
    {"color", required_argument, nullptr, kColor},
    {"merge", no_argument, nullptr, kMerge},
    {"salvage", no_argument, nullptr, kSalvage},
    {"put", required_argument, nullptr, kPut},
    {"sync", no_argument, nullptr, kSync},  // each file on the disk before it is renamed
    {"repair-to", required_argument, nullptr, kRepairTo},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

bool parseColorMode(const char* text, ColorMode& out) {
    const struct {
        const char* name;
        ColorMode mode;
    } modes[] = {{"auto", ColorMode::Auto}, {"never", ColorMode::Never}, {"always", ColorMode::Always}};
    for (const auto& m : modes) {
        if (std::strcmp(text, m.name) == 0) {
            out = m.mode;
            return true;
        }
    }
    return false;
}

// The word of argv that held the option getopt_long just read, whose value is
// `value`: the value's own word when it was given apart, else the one before.
const char* optionWord(char** argv, int next, const char* value) {
    return argv[next - 1] == value ? argv[next - 2] : argv[next - 1];
}

// A value an output option can take: "-" (standard output) or a name that
// begins with no '-', which would be an option's word taken as the value
// (`--put -C DIR`).
bool nameOfImage(const char* value) {
    return value != nullptr && value[0] != '\0' && (value[0] != '-' || value[1] == '\0');
}

template <std::size_t N>
bool refusesAny(const char* const (&given)[N]) {
    return std::any_of(std::begin(given), std::end(given), [](const char* g) { return g != nullptr; });
}

}  // namespace

int parseOptions(int argc, char** argv, Options& options) {
    // getopt names the command by argv[0] in its messages; they say "pralk" however
    // the command was started, as every other message does.
    static char commandName[] = "pralk";
    if (argc > 0) {
        argv[0] = commandName;
    }
    const char* diskText = nullptr;
    const char* colorText = nullptr;
    // The refusals are said here, after the usage line, not by getopt.
    opterr = 0;
    const char* lastValueOf = nullptr;    // the option that took the last word as its value
    const char* directoryWord = nullptr;  // -C as it was given: "-C" or "--directory"
    for (;;) {
        const int opt = getopt_long(argc, argv, ":C:d:hV", kLongOptions, nullptr);
        if (opt != -1 && optind == argc && optarg != nullptr && optarg == argv[argc - 1] && opt != ':' && opt != '?') {
            lastValueOf = argv[argc - 1] == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
        }
        if (opt == -1) {
            break;
        }
        switch (opt) {
            case 'C':
                options.directory = optarg;
                directoryWord = optionWord(argv, optind, optarg)[1] == '-' ? "--directory" : "-C";
                break;
            case 'd':
                diskText = optarg;
                break;
            case kCheck:
                options.check = true;
                break;
            case kColor:
                colorText = optarg;
                break;
            case kMerge:
                options.merge = true;
                break;
            case kSalvage:
                options.salvage = true;
                break;
            case kPut:
                if (!nameOfImage(optarg)) {
                    return refuseImageName("--put", optarg);
                }
                options.put = optarg;
                break;
            case kSync:
                options.durability = Durability::Synced;
                break;
            case kRepairTo:
                if (!nameOfImage(optarg)) {
                    return refuseImageName("--repair-to", optarg);
                }
                options.repairTo = optarg;
                break;
            case kJson:
                options.json = true;
                break;
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 'V':
                std::puts("pralk " PRALK_VERSION);
                return 0;
            case ':':
                return refuseOption(argv[optind - 1], optopt, true, kLongOptions);
            default:
                return refuseOption(argv[optind - 1], optopt, false, kLongOptions);
        }
    }
    // --repair-to merges: one image is a set of one dump, its disk rewritten;
    // several images are dumps of one disk.
    const bool mergeGiven = options.merge;
    options.merge = options.merge || options.repairTo != nullptr;
    // Several images only where each is read on its own (a check) or they are
    // merged; a plain cut takes one.
    const int operands = argc - optind;
    if (operands < 1 || (operands > 1 && !options.check && !options.merge)) {
        return refuseOperands(operands, lastValueOf, argc > 0 ? argv[argc - 1] : "");
    }
    // A salvage reads one disk, from one image or the dumps of a merge; the images
    // of a collection are each checked as they stand.
    if (options.salvage && !options.merge && operands > 1) {
        return refuseCommandLine("--salvage takes one image, or the dumps of one disk with --merge");
    }
    // A put writes one disk's files into one image, as they are in DIR.
    if (options.put != nullptr) {
        const char* excluded[] = {mergeGiven ? "--merge" : nullptr, options.salvage ? "--salvage" : nullptr,
                                  options.repairTo != nullptr ? "--repair-to" : nullptr};
        if (operands > 1 || refusesAny(excluded)) {
            return refuseCombination("--put takes one image", excluded, ", without ");
        }
    }
    // The repaired image is all the run writes.
    if (options.repairTo != nullptr) {
        const char* excluded[] = {options.salvage ? "--salvage" : nullptr, directoryWord};
        if (refusesAny(excluded)) {
            return refuseCombination("--repair-to writes the repaired image and cuts no file", excluded,
                                     ": it takes no ");
        }
    }
    // JSON is a form of the check's report; a cut has none.
    if (options.json && !options.check) {
        return refuseCommandLine("--json goes with --check");
    }
    // Dumps of one disk are capped; a collection to check is not.
    if ((options.merge || options.salvage) && operands > kMaxDumps) {
        return refuseCommandLine("%d images: one run reads at most %d", operands, static_cast<int>(kMaxDumps));
    }
    options.images = argv + optind;
    options.imageCount = operands;
    options.diskGiven = diskText != nullptr;
    if (diskText != nullptr && !pralk::parseDiskNumber(diskText, options.disk)) {
        return refuseDiskNumber(diskText);
    }
    if (colorText != nullptr && !parseColorMode(colorText, options.color)) {
        std::fprintf(stderr, "pralk: %s: not a color setting; use never, always or auto\n", colorText);
        return 1;
    }
    // A check writes no image, so it may say what it would write to a terminal.
    const char* out = options.put != nullptr ? options.put : options.repairTo;
    if (!options.check && !standardOutputTakesImage(out)) {
        return 1;
    }
    return kRunOn;
}

}  // namespace pralk
