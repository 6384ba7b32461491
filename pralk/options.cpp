// SPDX-License-Identifier: MIT
#include "pralk/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "engine/support/disk_number.h"
#include "pralk/usage_error.h"

namespace pralk {

namespace {

constexpr const char* kHelp =
    "Usage: pralk [OPTION]... IMAGE\n"
    "  or:  pralk [OPTION]... --merge IMAGE IMAGE...\n"
    "  or:  pralk --check [-d N] IMAGE IMAGE...\n"
    "  or:  pralk [--check] [-d N] --merge --repair-to=OUT DUMP...\n"
    "  or:  pralk [--check] --put=OUT [-d N] [-C DIR] IMAGE\n"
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
    "      --repair-to=OUT  with --merge: write the merged disk, every track and\n"
    "                       record of the dumps, as the D88 image OUT and cut no\n"
    "                       file; an account of what is not clean on stderr\n"
    "      --put=OUT        write OUT, a copy of IMAGE whose disk holds the files\n"
    "                       found in DIR (or here) in their sectors; with --check,\n"
    "                       write nothing and say what each file would change\n"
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
    const char* lastValueOf = nullptr;  // the option that took the last word as its value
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
                options.put = optarg;
                break;
            case kSync:
                options.durability = Durability::Synced;
                break;
            case kRepairTo:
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
    if (options.put != nullptr && (options.merge || options.salvage || operands > 1)) {
        return refuseCommandLine("--put takes one image, without --merge or --salvage");
    }
    // The repaired image is written from the dumps of one disk, and is all the run writes.
    if (options.repairTo != nullptr && (!options.merge || options.salvage || options.directory != nullptr)) {
        return refuseCommandLine(
            "--repair-to writes the disk of the dumps of a --merge and cuts no file: it takes no --salvage or -C");
    }
    if (options.repairTo != nullptr && options.repairTo[0] == '\0') {
        return refuseCommandLine("--repair-to needs the name of the image to write");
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
    return kRunOn;
}

}  // namespace pralk
