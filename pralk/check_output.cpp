// SPDX-License-Identifier: MIT
#include "pralk/check_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/check/check.h"
#include "engine/render/check_report.h"
#include "pralk/console.h"
#include "pralk/image_notes.h"
#include "pralk/layout_note.h"
#include "pralk/stdout_log.h"

namespace pralk {

namespace {

// Room for the report and the map with every cell coloured.
constexpr std::size_t kTextSize = std::size_t{64} * 1024;

CheckResult result;
// Holds the report first and then the map, so the report has to be printed before renderMap runs.
char text[kTextSize];

// NO_COLOR set to anything but the empty string turns colour off, as its
// convention has it; --color=always still forces it.
bool useColour(ColorMode mode) {
    if (mode != ColorMode::Auto) {
        return mode == ColorMode::Always;
    }
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && *noColor != '\0') {
        return false;
    }
    // isatty gives 0 for a file, a pipe or a closed descriptor, so all of these get plain text.
    return isatty(STDOUT_FILENO) == 1;
}

// `length` may be more than the buffer holds: 70000 is cut to 65535, which leaves out the last
// byte, kept for the terminating null.
void print(std::size_t length) { logText(text, length < kTextSize ? length : kTextSize - 1); }

}  // namespace

bool printCheck(d88::D88Image& image, const char* path, ColorMode mode) {
    DumpSet dumps;
    dumps.add(image, path);
    return printCheckDumps(dumps, false, mode);
}

bool printCheckDumps(const DumpSet& dumps, bool salvage, ColorMode mode) {
    std::int32_t errorsBefore[kMaxDumps];
    dumps.ioErrorCounts(errorsBefore);
    // Made before the check but said only after the test for failed reads, so a run that could not
    // read a dump returns without them.
    const std::string notes = formatNotes(dumps);
    const bool complete = checkDumps(dumps, salvage, result);
    const std::int32_t failed = dumps.failedDump(errorsBefore);
    if (failed != kNoDump) {
        reportError("pralk: cannot read %s: %s\n", dumps.path(failed),
                    std::strerror(dumps.dump(failed).ioErrors().lastErrno));
        return false;
    }
    reportCutShort(dumps);
    reportError("%s", notes.c_str());
    // Returns before anything is rendered, so standard output then gets neither the report nor the
    // map.
    if (!reportDumpMismatch(dumps)) {
        return false;
    }
    reportLayout(result.layout, dumps.path(0));
    const bool colour = useColour(mode);
    print(renderReport(result, colour, text, kTextSize));
    putOut("\n");
    print(renderMap(result, colour, text, kTextSize));
    return complete;
}

}  // namespace pralk
