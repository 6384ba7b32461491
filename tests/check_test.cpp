// SPDX-License-Identifier: MIT
// pralk --check from the outside: the report and the map compared whole, their
// agreement with what a real cut of the same image says, and colour on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/check/check.h"
#include "engine/render/check_report.h"
#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::dropSector;
using d88test::Record;
using d88test::RunResult;

// Plan order, which is also the order of the report's rows. The tests walk these names to look up
// each file in a cut's output, and use them to tell report rows from map rows.
const char* const kNames[] = {"DRIVER", "PROG",  "PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03",
                              "MUS04",  "MUS05", "MUS06",  "MUS07", "MUS08", "MUS09", "MUS10"};

// A name is padded to six columns and its length right-aligned in the next six. Each length is a
// whole number of 256-byte sectors and agrees with the letters in the map below: PROG has 15 + 3 *
// 16 = 63 cells there, and 63 * 256 = 16128.
const char* const kCompleteReport =
    "DRIVER  4096  complete\n"
    "PROG   16128  complete\n"
    "PCMDAT 17408  complete\n"
    "MUS00   6144  complete\n"
    "MUS01   3072  complete\n"
    "MUS02   2048  complete\n"
    "MUS03   1792  complete\n"
    "MUS04   1536  complete\n"
    "MUS05   3072  complete\n"
    "MUS06   2048  complete\n"
    "MUS07   1536  complete\n"
    "MUS08   1280  complete\n"
    "MUS09   2048  complete\n"
    "MUS10   2048  complete\n";

// The map of a disk that holds every sector of the plan's tracks.
const char* const kCompleteMap =
    "track 1  2  3  4  5  6  7  8  9  10 11 12 13 14 15 16\n"
    "    1 A  A  A  A  A  A  A  A  A  A  A  A  A  A  A  A\n"
    "    2 B  B  B  B  B  B  B  B  B  B  B  B  B  B  B  B\n"
    "    3 B  B  B  B  B  B  B  B  B  B  B  B  B  B  B  B\n"
    "    4 B  B  B  B  B  B  B  B  B  B  B  B  B  B  B  B\n"
    "    5 B  B  B  B  B  B  B  B  B  B  B  B  B  B  B  .\n"
    "   13 C  C  C  C  C  C  C  C  C  C  C  C  C  C  C  C\n"
    "   14 C  C  C  C  C  C  C  C  C  C  C  C  C  C  C  C\n"
    "   15 C  C  C  C  C  C  C  C  C  C  C  C  C  C  C  C\n"
    "   16 C  C  C  C  C  C  C  C  C  C  C  C  C  C  C  C\n"
    "   17 C  C  C  C  .  .  .  .  .  .  .  .  .  .  .  .\n"
    "   20 D  D  D  D  D  D  D  D  D  D  D  D  D  D  D  D\n"
    "   21 D  D  D  D  D  D  D  D  E  E  E  E  E  E  E  E\n"
    "   22 E  E  E  E  F  F  F  F  F  F  F  F  G  G  G  G\n"
    "   23 G  G  G  H  H  H  H  H  H  I  I  I  I  I  I  I\n"
    "   24 I  I  I  I  I  J  J  J  J  J  J  J  J  K  K  K\n"
    "   25 K  K  K  L  L  L  L  L  M  M  M  M  M  M  M  M\n"
    "   26 N  N  N  N  N  N  N  N  .  .  .  .  .  .  .  .\n"
    "\n"
    "A DRIVER  B PROG  C PCMDAT  D MUS00  E MUS01  F MUS02  G MUS03\n"
    "H MUS04  I MUS05  J MUS06  K MUS07  L MUS08  M MUS09  N MUS10\n"
    "X  present  X! missing  X~ short  . no file\n";

// The newline that ends the text opens no further line, but an empty line in the middle is kept,
// so the blank row between the map's grid and its legend survives.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Undoes splitLines for a text that ends in a newline; a text without a last newline gains one.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// The complete report with the lines of `changed` (by file name) replaced.
std::string reportWith(const std::map<std::string, std::string>& changed) {
    std::vector<std::string> lines = splitLines(kCompleteReport);
    for (std::string& line : lines) {
        // The key is the row up to its first blank, such as "MUS03". A key that matches no row is
        // passed over and that row stays "complete", so a mistyped name shows up as a mismatch in
        // the comparison.
        const auto it = changed.find(line.substr(0, line.find(' ')));
        if (it != changed.end()) {
            line = it->second;
        }
    }
    return joinLines(lines);
}

// A cell's state mark: sector `r` of `track` shown as `mark` ('!' missing, '~' short).
struct Mark {
    // This must be a track that the map has a row for: 1 to 5, 13 to 17 or 20 to 26.
    int track;
    // Counted from 1, as in the map's heading, up to 16.
    int r;
    char mark;
};

// The complete map with the given cells marked.
std::string mapWith(const std::vector<Mark>& marks) {
    std::vector<std::string> lines = splitLines(kCompleteMap);
    for (const Mark& m : marks) {
        // The whole five-column field is compared, blanks included, so that track 1 ("    1") does
        // not match the row of track 13 ("   13").
        const auto row = std::find_if(lines.begin() + 1, lines.end(), [&](const std::string& line) {
            return line.size() >= 5 &&
                   line.substr(0, 5) == std::string(5 - std::to_string(m.track).size(), ' ') + std::to_string(m.track);
        });
        EXPECT_NE(row, lines.end()) << "no row for track " << m.track;
        // After the five columns of the track number a cell takes three: a blank, the letter, the
        // mark. Sector 1's mark is therefore at index 5 + 0 + 2 = 7, and sector 5's at 5 + 12 + 2
        // = 19.
        const std::size_t at = 5 + 3 * static_cast<std::size_t>(m.r - 1) + 2;
        // A plain row ends at its last letter, without a blank for the mark: 52 characters, while
        // sector 16's mark belongs at index 52. The row grows to 53 for it; the maximum keeps a
        // mark further left from cutting the row off.
        row->resize(std::max(row->size(), at + 1), ' ');
        (*row)[at] = m.mark;
    }
    return joinLines(lines);
}

// The marks for a track that is wholly gone from the image: its row stays in the map and all 16
// cells carry the mark.
std::vector<Mark> wholeTrack(int track, char mark) {
    std::vector<Mark> marks;
    for (int r = 1; r <= 16; ++r) {
        marks.push_back({track, r, mark});
    }
    return marks;
}

// Returned by value, so a test can damage its own disk without touching another's.
Disk standard() { return d88test::standardDisk(80, 1); }

// Gives the disk's own record, so that shortening its data through the reference changes the image
// built afterwards. The sector must still be on the track, since the search result is used without
// a test for the end.
Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

// One image and the program runs made on it. The image lies in one folder and the program runs in
// another, so that whatever a run writes stands out in a listing of the second.
struct CheckRun {
    d88test::TempDir dir;
    d88test::TempDir work;
    // Initialised from dir, which must therefore stay declared above it.
    std::string imagePath = dir.file("disk.d88");

    explicit CheckRun(const Bytes& image) { d88test::writeFile(imagePath, image); }
    // The C locale keeps the system's error texts in the wording that the tests compare. A caller
    // that passes its own environment replaces this default instead of adding to it.
    RunResult start(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LC_ALL=C"}) const {
        return d88test::runProgram(PRALK_EXE, args, work.path(), env);
    }
};

// What a real cut said of each file: "absent" (no cutting line), "short K" (its
// warning) or "complete".
std::map<std::string, std::string> cutOutcomes(const RunResult& cut) {
    std::map<std::string, std::string> out;
    for (const std::string name : kNames) {
        const std::string warning = "pralk: " + name + ": only ";
        const std::size_t at = cut.err.find(warning);
        // Tested before the warning, so that a file without a cutting line counts as absent
        // whatever standard error says. The newline ends the name, so the match is on the whole of
        // it.
        if (cut.out.find("cutting ... " + name + "\n") == std::string::npos) {
            out[name] = "absent";
        } else if (at != std::string::npos) {
            // Takes the number between "only " and the next blank: "pralk: PROG: only 256 " gives
            // "short 256", the same form that reportOutcomes produces.
            out[name] = "short " + cut.err.substr(at + warning.size(),
                                                  cut.err.find(' ', at + warning.size()) - (at + warning.size()));
        } else {
            out[name] = "complete";
        }
    }
    return out;
}

// The same, read from the check's report.
std::map<std::string, std::string> reportOutcomes(const std::string& report) {
    std::map<std::string, std::string> out;
    for (const std::string& line : splitLines(report)) {
        std::istringstream in(line);
        std::string name;
        std::string length;
        std::string state;
        // The fourth word matters only on a short row. "PROG   16128  short: 256 of 16128 bytes;
        // ..." splits into PROG, 16128, "short:" and 256, and becomes "short 256".
        std::string bytes;
        in >> name >> length >> state >> bytes;
        if (state == "short:") {
            out[name] = "short " + bytes;
        } else {
            // "absent:" loses its colon. "complete" has none, so the search finds nothing and
            // substr keeps the whole word.
            out[name] = state.substr(0, state.find(':'));
        }
    }
    return out;
}

// Two comparisons for each image: the check's output against a written-out text, then its report
// against what a cut of the same image printed. The second catches a check and a cut that drift
// apart.
TEST(PralkCheck, ReportsAndMapsWhatACutWouldGive) {
    struct Case {
        const char* what;
        // A function and not the bytes themselves, so that an image is built when its case runs.
        std::function<Bytes()> image;
        std::vector<std::string> options;
        // Whole replacement rows by file name, as reportWith takes them. An empty map stands for a
        // sound disk and so also for exit status 0.
        std::map<std::string, std::string> report;
        std::vector<Mark> marks;
    };
    const Case cases[] = {
        {"a complete image", [] { return d88test::buildDisk(standard()); }, {}, {}, {}},
        {"a missing first sector",
         [] {
             // The other 15 sectors of DRIVER are intact, but nothing can be counted without the
             // first, so the file is absent and not short. The named sector follows from the
             // track: track 1 is cylinder 1 / 2 = 0, head 1 % 2 = 1.
             Disk d = standard();
             dropSector(d, 1, 1);
             return d88test::buildDisk(d);
         },
         {},
         {{"DRIVER", "DRIVER  4096  absent: sector 0/1/1/1 of track 1 is missing"}},
         {{1, 1, '!'}}},
        {"a sector missing inside a run",
         [] {
             // The length counts from the file's start to the first gap. Only sector 1 of track 2
             // comes before it, so 256 bytes count, although the 61 sectors after the gap are
             // there.
             Disk d = standard();
             dropSector(d, 2, 2);
             return d88test::buildDisk(d);
         },
         {},
         {{"PROG", "PROG   16128  short: 256 of 16128 bytes; sector 1/0/2/1 of track 2 is missing"}},
         {{2, 2, '!'}}},
        {"a short run across a track boundary",
         [] {
             // Track 2 gives 16 * 256 = 4096 bytes. The 128 bytes that sector 1 of track 3 still
             // holds are not added: a sector counts whole or not at all.
             Disk d = standard();
             recordOf(d, 3, 1).data.resize(128);
             return d88test::buildDisk(d);
         },
         {},
         {{"PROG",
           "PROG   16128  short: 4096 of 16128 bytes; sector 1/1/1/1 of track 3 holds only 128 of its 256 bytes"}},
         {{3, 1, '~'}}},
        {"a sector missing where a run has crossed to the next cylinder",
         [] {
             // PCMDAT begins on track 13, so 16 sectors there and 4 on track 14 come before the
             // gap: 20 * 256 = 5120 bytes.
             Disk d = standard();
             dropSector(d, 14, 5);
             return d88test::buildDisk(d);
         },
         {},
         {{"PCMDAT", "PCMDAT 17408  short: 5120 of 17408 bytes; sector 7/0/5/1 of track 14 is missing"}},
         {{14, 5, '!'}}},
        {"a first sector too short to count",
         [] {
             // One byte under 256 is enough to lose the sector, and it is MUS03's first. The row
             // says absent while the cell says short, because the row speaks of the file and the
             // cell of the sector.
             Disk d = standard();
             recordOf(d, 22, 13).data.resize(255);
             return d88test::buildDisk(d);
         },
         {},
         {{"MUS03", "MUS03   1792  absent: sector 11/0/13/1 of track 22 holds only 255 of its 256 bytes"}},
         {{22, 13, '~'}}},
        {"an absent track",
         [] {
             // Track 20 holds the first 16 of MUS00's 24 sectors. The report names the first one,
             // and the map marks the whole row.
             Disk d = standard();
             d.tracks.erase(20);
             return d88test::buildDisk(d);
         },
         {},
         {{"MUS00", "MUS00   6144  absent: sector 10/0/1/1 of track 20 is missing"}},
         wholeTrack(20, '!')},
        {"disk 1, which lacks a sector beyond the plan and one inside",
         [] {
             // Sector 9 of track 17 belongs to no file, so it changes the map but no report row.
             // MUS10 keeps 7 sectors, 7 * 256 = 1792 bytes. Disk 0 is sound, so a check that
             // ignored the option would report everything complete.
             Disk second = standard();
             dropSector(second, 17, 9);
             dropSector(second, 26, 8);
             return d88test::buildImage({standard(), second});
         },
         {"--disk=1"},
         {{"MUS10", "MUS10   2048  short: 1792 of 2048 bytes; sector 13/0/8/1 of track 26 is missing"}},
         {{17, 9, '!'}, {26, 8, '!'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckRun run(c.image());
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "--check");
        args.push_back(run.imagePath);
        const RunResult check = run.start(args);
        const std::string report = reportWith(c.report);
        EXPECT_EQ(check.out, report + "\n" + mapWith(c.marks));
        EXPECT_EQ(check.err, "");
        EXPECT_EQ(check.status, c.report.empty() ? 0 : 1);
        // Must come before the cut below, which runs in the same folder.
        EXPECT_TRUE(d88test::listDir(run.work.path()).empty()) << "the check wrote a file";

        std::vector<std::string> cutArgs = c.options;
        cutArgs.push_back(run.imagePath);
        const RunResult cut = run.start(cutArgs);
        // A cut of a damaged disk still ends with 0, where the check ends with 1; the outcomes are
        // compared, not the exit statuses.
        EXPECT_EQ(cut.status, 0);
        // The map follows the report in the output, and its rows would be read as further files,
        // so only the report's part is passed on.
        EXPECT_EQ(reportOutcomes(check.out.substr(0, report.size())), cutOutcomes(cut));
    }
}

// The check stops where the cut stops, with the same words.
TEST(PralkCheck, RefusesWhatTheCutRefuses) {
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> options;
    };
    // The first image is one byte short of a disk header, the closest miss there is. The options
    // of the other cases fail on a sound disk, except in the last, where the content itself is
    // refused.
    const Case cases[] = {
        {"no disk", Bytes(d88test::kHeaderBytes - 1, 0), {}},
        {"a disk not in the image", d88test::buildDisk(standard()), {"-d", "1"}},
        {"a disk number that is none", d88test::buildDisk(standard()), {"--disk=one"}},
        {"an output folder that is not there", d88test::buildDisk(standard()), {"-C", "absent"}},
        {"not a D88 image", Bytes(4096, 'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckRun run(c.image);
        std::vector<std::string> args = c.options;
        args.push_back(run.imagePath);
        const RunResult cut = run.start(args);
        // Added after the cut has run, so that the two command lines differ in this one word.
        args.insert(args.begin(), "--check");
        const RunResult check = run.start(args);
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, "");
        // Without this, two runs that failed silently would pass as agreeing.
        EXPECT_NE(check.err, "");
        EXPECT_EQ(check.err, cut.err);
        EXPECT_EQ(cut.status, 1);
    }
    // Ten bytes are too few for a disk, yet the bad colour setting below is the only complaint
    // printed: the option is refused before the image's content is.
    const CheckRun run(Bytes(10, 0));
    const RunResult absent = run.start({"--check", run.dir.file("absent.d88")});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, run.start({run.dir.file("absent.d88")}).err);
    EXPECT_EQ(run.start({"--check", "--color=sometimes", run.imagePath}).err,
              "pralk: sometimes: not a color setting; use never, always or auto\n");
}

// A failing read of the image leaves the check nothing to report: it says so and
// fails, as the cut does for the file it was cutting.
TEST(PralkCheck, AReadErrorIsNotAMissingSector) {
    const CheckRun run(d88test::buildDisk(standard()));
    // How many reads of the image a clean check makes: an error at the last one,
    // when every file has been read whole, is as much an error as at the first.
    const std::string log = run.dir.file("reads.log");
    // strace is limited to reads of the image's path, and -qq keeps its own messages out, so the
    // log has one line for each such read. Leak detection is off because LeakSanitizer does not
    // work under ptrace.
    ASSERT_EQ(d88test::runProgram(
                  "/usr/bin/strace",
                  {"-qq", "-o", log, "-P", run.imagePath, "-e", "trace=read", PRALK_EXE, "--check", run.imagePath},
                  run.work.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"})
                  .status,
              0);
    // A second file with the same content under another path: the injection below goes by path and
    // leaves its reads alone.
    const std::string good = run.dir.file("good.d88");
    d88test::writeFile(good, d88test::buildDisk(standard()));
    const Bytes trace = d88test::readFile(log);
    const auto reads = static_cast<int>(std::count(trace.begin(), trace.end(), '\n'));
    // Guards against an empty loop: with at least 6 reads, the fourth, fifth and sixth are tried.
    ASSERT_GT(reads, 5);
    // The first three reads of the image find its disk and select it; the others
    // serve the check.
    for (int when = 4; when <= reads; ++when) {
        SCOPED_TRACE(when);
        // Only the read with this number fails, and those after it succeed again. The error must
        // therefore be kept when it occurs; a later good read does not cancel it.
        const RunResult r = d88test::runProgram(
            "/usr/bin/strace",
            {"-qq", "-o", "/dev/null", "-P", run.imagePath, "-e", "inject=read:error=EIO:when=" + std::to_string(when),
             PRALK_EXE, "--check", run.imagePath},
            run.work.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 1);
        // Not even the rows of files that were read before the error may appear.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pralk: cannot read " + run.imagePath + ": Input/output error\n");

        // In a collection, that image's line says so, and the next is checked.
        const RunResult line = d88test::runProgram(
            "/usr/bin/strace",
            {"-qq", "-o", "/dev/null", "-P", run.imagePath, "-e", "inject=read:error=EIO:when=" + std::to_string(when),
             PRALK_EXE, "--check", run.imagePath, good},
            run.work.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(line.status, 1);
        EXPECT_EQ(line.out, run.imagePath + ": cannot read: Input/output error\n" + good +
                                ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n");
        // With several images the error belongs to the image's own line on standard output; with a
        // single image, as above, it goes to standard error.
        EXPECT_EQ(line.err, "");
    }
}

// The result of one check is no part of the next: a front end that checks one
// image after another into the same result gets what a fresh one would hold.
TEST(PralkCheck, ASecondCheckIntoTheSameResultStartsAfresh) {
    d88test::TempDir dir;
    Disk damaged = standard();
    dropSector(damaged, 2, 2);
    damaged.tracks.erase(20);
    d88test::writeFile(dir.file("damaged.d88"), d88test::buildDisk(damaged));
    d88test::writeFile(dir.file("sound.d88"), d88test::buildDisk(standard()));
    static pralk::CheckResult reused;
    static pralk::CheckResult fresh;
    // Renders report and map without colour and joins them, so that two results are compared by
    // what a user would see. The return value is the text's length, and the resize drops the
    // unused rest of the buffer.
    const auto text = [](const pralk::CheckResult& result) {
        std::string out(1 << 16, '\0');
        out.resize(pralk::renderReport(result, false, out.data(), out.size()));
        std::string map(1 << 16, '\0');
        map.resize(pralk::renderMap(result, false, map.data(), map.size()));
        return out + map;
    };
    // The order matters: a sound disk after a damaged one shows damage left over, a damaged one
    // after a sound one shows rows left complete, and the repeat shows anything that adds up.
    for (const char* name : {"damaged.d88", "sound.d88", "damaged.d88", "damaged.d88"}) {
        SCOPED_TRACE(name);
        d88::D88Image image;
        ASSERT_TRUE(image.open(dir.file(name).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        const bool again = pralk::checkPlan(image, reused);
        // Emptied for each image, so that it can serve as the reference; only the other result
        // carries over from round to round.
        fresh = pralk::CheckResult{};
        EXPECT_EQ(again, pralk::checkPlan(image, fresh));
        EXPECT_EQ(reused.rowCount, fresh.rowCount);
        EXPECT_EQ(text(reused), text(fresh));
    }
}

// In colour, the sectors of a file are green when present and every missing or
// short sector is marked, a file's or not; a present sector of no file stays plain.
TEST(PralkCheck, ColoursOnlyTheSectorsThatMatter) {
    Disk d = standard();
    dropSector(d, 17, 9);  // of no file
    dropSector(d, 5, 3);   // PROG's
    const CheckRun run(d88test::buildDisk(d));
    const RunResult r = run.start({"--check", "--color=always", run.imagePath});
    EXPECT_EQ(r.status, 1);
    // The blank before a cell stays outside the colour; the letter and its mark, even a blank
    // mark, are inside it. That is why a coloured cell at the end of a row leaves a trailing
    // blank.
    const auto cell = [](const char* on, const char* letterAndMark) {
        std::string out = " ";
        out += on;
        out += letterAndMark;
        out += "\x1b[0m";
        return out;
    };
    const char* const green = "\x1b[32m";
    const char* const onRed = "\x1b[37;41m";
    std::string five = "    5";
    for (int sector = 1; sector <= 15; ++sector) {
        five += sector == 3 ? cell(onRed, "B!") : cell(green, "B ");
    }
    // Sector 16 of track 5 belongs to no file and is present: no colour, and no blank after it.
    five += " .";
    std::string seventeen = "   17";
    for (int sector = 1; sector <= 16; ++sector) {
        // Sectors 1 to 4 are the end of PCMDAT. Sector 9 is red although its letter is a dot, and
        // the other cells are plain.
        seventeen += sector <= 4 ? cell(green, "C ") : sector == 9 ? cell(onRed, ".!") : " . ";
    }
    seventeen.pop_back();  // no blank ends a plain line
    const std::vector<std::string> lines = splitLines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), five), lines.end()) << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), seventeen), lines.end()) << r.out;
}

// Without the escape sequences (and the terminal's \r), the colour text is the
// plain text, but for the blank that ends a coloured row.
std::string plainOf(const std::string& coloured) {
    std::string out;
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        if (coloured[i] == '\x1b') {
            // Moves to the "m" that ends a colour sequence, and the loop's own step then goes past
            // it. Other kinds of escape sequence do not end this way and are not handled.
            i = coloured.find('m', i);
        } else if (coloured[i] != '\r') {
            out += coloured[i];
        }
    }
    std::vector<std::string> lines = splitLines(out);
    for (std::string& line : lines) {
        // On an empty or all-blank line the search gives npos, and npos + 1 is 0, so the whole
        // line is erased and an empty one remains.
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return joinLines(lines);
}

TEST(PralkCheck, ColoursATerminalUnlessToldNot) {
    // The damage is chosen so that all three states and both marks occur: PROG is short, PCMDAT
    // absent, the rest complete. Each of the coloured parts below can then be looked for in one
    // output.
    Disk d = standard();
    dropSector(d, 2, 2);
    recordOf(d, 13, 1).data.resize(100);
    const CheckRun run(d88test::buildDisk(d));
    const std::string plain = run.start({"--check", run.imagePath}).out;
    // The reference must show the marks and hold no escape, or the comparisons with it below would
    // prove little.
    ASSERT_NE(plain.find("B!"), std::string::npos);
    ASSERT_EQ(plain.find('\x1b'), std::string::npos);
    // PROG breaks off at a missing sector, PCMDAT's first sector is short.
    const std::string colouredParts[] = {"\x1b[37;41mB!\x1b[0m", "\x1b[30;43mC~\x1b[0m", "\x1b[32mcomplete\x1b[0m",
                                         "\x1b[33mshort\x1b[0m", "\x1b[31mabsent\x1b[0m"};

    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> env;
        bool terminal;
        bool colour;
        bool stdoutToFile = false;  // on a terminal: all but standard output
    };
    // The rows fix the precedence: --color=always wins over NO_COLOR, an empty NO_COLOR counts as
    // not set, and auto depends on the terminal. In the last row, only standard output is not a
    // terminal, and that alone turns colour off.
    const Case cases[] = {
        {{}, {"TERM=xterm"}, true, true},
        {{}, {"NO_COLOR=1"}, true, false},
        {{}, {"NO_COLOR="}, true, true},
        {{"--color=never"}, {}, true, false},
        {{"--color=auto"}, {}, true, true},
        {{"--color=always"}, {"NO_COLOR=1"}, true, true},
        {{"--color", "always"}, {}, false, true},
        {{"--color=auto"}, {}, false, false},
        {{}, {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + " " + testing::PrintToString(c.env) +
                     (c.terminal ? " on a terminal" : " to a file") + (c.stdoutToFile ? ", stdout to a file" : ""));
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "--check");
        args.push_back(run.imagePath);
        RunResult r;
        if (c.stdoutToFile) {
            // The word after the script becomes $0, so "$@" is the program and its arguments. With
            // exec the program takes the shell's place, and the status seen is its own.
            std::vector<std::string> line = {"-c", "exec \"$@\" >report.txt", "sh", PRALK_EXE};
            line.insert(line.end(), args.begin(), args.end());
            r = d88test::runInTerminal("/bin/sh", line, run.work.path(), c.env);
            EXPECT_EQ(r.out, "");
            const Bytes report = d88test::readFile(run.work.file("report.txt"));
            // Put where a terminal run would have left it, so that the checks below serve all the
            // cases.
            r.out.assign(report.begin(), report.end());
        } else {
            r = c.terminal ? d88test::runInTerminal(PRALK_EXE, args, run.work.path(), c.env) : run.start(args, c.env);
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(plainOf(r.out), plain);
        for (const std::string& part : colouredParts) {
            // Checked in both directions: each part is there when colour is expected and missing
            // when it is not.
            EXPECT_EQ(r.out.find(part) != std::string::npos, c.colour) << testing::PrintToString(part);
        }
        EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.colour);
    }
}

// The renderers write into the caller's buffer, as a front end without standard
// output would give them, and say how much room the whole text needs.
TEST(PralkCheck, RenderingFitsTheCallersBuffer) {
    d88test::TempDir dir;
    Disk d = standard();
    // Takes away PCMDAT's first 16 sectors, so the file is absent. It is third in the plan, hence
    // index 2 below.
    d.tracks.erase(13);
    d88test::writeFile(dir.file("disk.d88"), d88test::buildDisk(d));
    d88::D88Image image;
    ASSERT_TRUE(image.open(dir.file("disk.d88").c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    static pralk::CheckResult result;
    EXPECT_FALSE(pralk::checkPlan(image, result));
    EXPECT_EQ(result.files[2].state, pralk::FileState::Absent);

    using Renderer = std::size_t (*)(const pralk::CheckResult&, bool, char*, std::size_t);
    for (const Renderer render : {Renderer{pralk::renderReport}, Renderer{pralk::renderMap}}) {
        for (const bool colour : {false, true}) {
            std::string whole(1 << 16, '#');
            const std::size_t needed = render(result, colour, whole.data(), whole.size());
            // Strictly less, because the terminating NUL needs a place too.
            ASSERT_LT(needed, whole.size());
            EXPECT_EQ(whole[needed], '\0');
            whole.resize(needed);
            // The edges: no room at all, room for the NUL alone, a cut in the middle, one byte too
            // few for the NUL after the whole text, and an exact fit.
            for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{40}, needed, needed + 1}) {
                SCOPED_TRACE(room);
                // Eight bytes beyond the stated room keep their filler unless the renderer writes
                // past it.
                std::string buffer(room + 8, '#');
                EXPECT_EQ(render(result, colour, buffer.data(), room), needed);
                if (room > 0) {
                    // One byte goes to the NUL: room for 40 keeps 39 characters and puts the NUL
                    // at index 39. The length returned stays that of the whole text, so a caller
                    // can tell that it was cut.
                    const std::size_t kept = std::min(room - 1, needed);
                    EXPECT_EQ(buffer.substr(0, kept), whole.substr(0, kept));
                    EXPECT_EQ(buffer[kept], '\0');
                }
                EXPECT_EQ(buffer.substr(room), std::string(8, '#')) << "wrote past the buffer";
            }
        }
    }
}

// Several images: one line each, which agrees with each image's own check.
TEST(PralkCheck, ACollectionGetsOneLineForEachImage) {
    const d88test::TempDir dir;
    const auto put = [&](const std::string& name, const Bytes& image) {
        d88test::writeFile(dir.file(name), image);
        return dir.file(name);
    };
    Disk shortProg = standard();
    dropSector(shortProg, 2, 2);
    Disk twoAbsent = standard();
    dropSector(twoAbsent, 1, 1);
    twoAbsent.tracks.erase(20);
    const std::string good = put("good.d88", d88test::buildDisk(standard()));
    const std::string partial = put("partial.d88", d88test::buildDisk(shortProg));
    const std::string absent = put("absent.d88", d88test::buildDisk(twoAbsent));
    const std::string text = put("notes.txt", Bytes(4096, 'x'));
    const std::string tiny = put("tiny.d88", Bytes(100, 0));
    const std::string pair = put("pair.d88", d88test::buildImage({d88test::standardDisk(80, 2), standard()}));
    const std::string missing = dir.file("missing.d88");
    // Its own empty image is never checked; the object serves for its work folder and its way of
    // starting the program.
    const CheckRun run(Bytes{});

    // The unreadable and missing images stand in the middle, so the lines after them show that the
    // run goes on. The sound image comes first and last, and must get the same line after the
    // damaged ones.
    const RunResult r = run.start({"--check", good, partial, absent, text, tiny, missing, pair, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, good + ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n" +                         //
                         partial + ": disk 0: 13 complete, 1 short, 0 unsure, 0 absent\n" +                  //
                         absent + ": disk 0: 12 complete, 0 short, 0 unsure, 2 absent\n" +                   //
                         text + ": not a D88 image (none of the tracks its table names is in the file)\n" +  //
                         tiny + ": no complete D88 disk header in the file\n" +                              //
                         missing + ": cannot open: No such file or directory\n" +                            //
                         pair + ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n" +                     //
                         good + ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n");
    EXPECT_TRUE(d88test::listDir(run.work.path()).empty());

    // Each line counts what the image's own report says.
    for (const std::string& image : {partial, absent}) {
        SCOPED_TRACE(image);
        std::map<std::string, int> counts;
        for (const auto& [name, outcome] : reportOutcomes(run.start({"--check", image}).out)) {
            // The whole output is parsed here, map included, and map rows leave keys such as
            // "track" or "A". Only names from the plan are counted.
            if (std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames)) {
                // "short 256" counts as "short". A state that does not occur is created with 0
                // when it is looked up for the line below.
                ++counts[outcome.substr(0, outcome.find(' '))];
            }
        }
        const std::string line = image + ": disk 0: " + std::to_string(counts["complete"]) + " complete, " +
                                 std::to_string(counts["short"]) + " short, 0 unsure, " +
                                 std::to_string(counts["absent"]) + " absent\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }

    // An option may also follow the images. The lines stay free of escapes even with colour forced
    // on, and an image without disk 1 gets a line of its own and makes the status 1.
    const RunResult second = run.start({"--check", "-d", "1", pair, good, "--color=always"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, pair + ": disk 1: 14 complete, 0 short, 0 unsure, 0 absent\n" + good +
                              ": no disk 1; the image holds only disk 0\n");

    const RunResult allGood = run.start({"--check", good, pair});
    EXPECT_EQ(allGood.status, 0);
    EXPECT_EQ(allGood.err, "");
    EXPECT_EQ(allGood.out, good + ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n" + pair +
                               ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n");

    // $1 is the program, $2 the image sent through the pipe and $3 the one named after "-". A
    // pipeline's status is that of its last command, so it is the check's.
    const RunResult piped =
        d88test::runProgram("/bin/sh", {"-c", R"(/bin/cat "$2" | "$1" --check - "$3")", "sh", PRALK_EXE, partial, good},
                            run.work.path(), {"LC_ALL=C"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "standard input: disk 0: 13 complete, 1 short, 0 unsure, 0 absent\n" + good +
                             ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n");

    // A disk of another layout, and a blank one, say so on their lines.
    Disk blank = standard();
    for (auto& [track, records] : blank.tracks) {
        for (d88test::Record& rec : records) {
            // The length stays as it was, so no sector is missing or short; only the content says
            // that the disk is blank.
            rec.data.assign(rec.data.size(), 0xE5);
        }
    }
    Disk longTracks = standard();
    for (auto& [track, records] : longTracks.tracks) {
        // Sectors 1 to 16 remain as they were, with their data. It is the ten extra ones that make
        // the files count as laid out otherwise and not as complete.
        for (int r = 17; r <= 26; ++r) {
            d88test::Record rec;
            rec.c = static_cast<std::uint8_t>(track / 2);
            rec.h = static_cast<std::uint8_t>(track % 2);
            rec.r = static_cast<std::uint8_t>(r);
            rec.data = d88test::sectorPattern(1, track, r);
            records.push_back(rec);
        }
    }
    // Only the files of track 22 on tracks laid out otherwise; DRIVER absent.
    Disk oneLongTrack = twoAbsent;
    oneLongTrack.tracks[20] = standard().tracks[20];
    // Track 22 carries the end of MUS01, all of MUS02 and the start of MUS03, which gives the 3
    // files laid out otherwise. With track 20 put back, DRIVER is the one absent, and 14 - 3 - 1 =
    // 10 are complete.
    oneLongTrack.tracks[22] = longTracks.tracks[22];
    const std::string blankImage = put("blank.d88", d88test::buildDisk(blank));
    const std::string longImage = put("long.d88", d88test::buildDisk(longTracks));
    const std::string someLong = put("some.d88", d88test::buildDisk(oneLongTrack));
    const RunResult odd = run.start({"--check", blankImage, longImage, someLong});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(
        odd.out,
        blankImage +
            ": disk 0: 0 complete, 0 short, 0 unsure, 0 absent, 14 blank; the disk looks blank (every byte 0xE5)\n" +
            longImage + ": disk 0: 0 complete, 0 short, 0 unsure, 0 absent, 14 on tracks laid out otherwise\n" +
            someLong + ": disk 0: 10 complete, 0 short, 0 unsure, 1 absent, 3 on tracks laid out otherwise\n");

    // A collection of more images than a merge may take.
    std::vector<std::string> many = {"--check"};
    // The same image 40 times: a repeated path is not merged, and the count below expects a line
    // for each mention.
    many.insert(many.end(), 40, good);
    const RunResult forty = run.start(many);
    EXPECT_EQ(forty.status, 0);
    EXPECT_EQ(splitLines(forty.out).size(), 40U);
}

}  // namespace
