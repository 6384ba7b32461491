// SPDX-License-Identifier: MIT
// No file is lost without a word: a skipped file, an image cut short, dumps of
// different disks and the rescue lines, through the cut, the check and the
// collection; and the log that a signal does not lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/dumps_run.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Disk;
using d88test::dropSector;
using d88test::Record;
using d88test::RunResult;

using FileAt = d88test::PlanFileAt;
const std::vector<FileAt>& kFiles = d88test::kPlanFiles;

// One track of the standard disk as stored: 16 records of a 16-byte header and 256 bytes.
constexpr std::size_t kTrackBytes = std::size_t{16} * (16 + 256);

Disk standard(int seed = 1) { return d88test::standardDisk(80, seed); }

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

std::string cutting(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += "cutting ... " + name + "\n";
    }
    return out;
}

std::vector<std::string> allBut(const std::vector<std::string>& left) {
    std::vector<std::string> names;
    for (const FileAt& f : kFiles) {
        if (std::find(left.begin(), left.end(), f.name) == left.end()) {
            names.push_back(f.name);
        }
    }
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The line of the check's report for `name`, without its line end.
std::string reportLine(const std::string& out, const std::string& name) {
    const std::size_t at = out.find(name + " ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

using ImageRun = d88test::DumpsRun;

// ---------------------------------------------------------------------------

// A file whose run delivers nothing gets one line naming it, its first sector and
// why, and --salvage where later sectors of its run are on the disk; the check
// calls it absent and the collection counts it so. The status stays 0.
TEST(Silence, ASkippedFileIsSaidInTheCutTheCheckAndTheCollection) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> damage;
        std::string file;
        std::string why;     // after "pralk: FILE: not written: "
        std::string report;  // the check's line, after the name and length
    };
    const auto shortFirst = [](Disk& d) { recordOf(d, 13, 1).data.resize(100); };
    const Case cases[] = {
        {"PCMDAT's first sector short, the rest there", shortFirst, "PCMDAT",
         "its first sector, track 13 sector 1, holds only 100 of its 256 bytes; --salvage recovers 17252 of its "
         "17408 bytes",
         "absent: sector 6/1/1/1 of track 13 holds only 100 of its 256 bytes"},
        {"PCMDAT's first sector short, nothing after it",
         [&](Disk& d) {
             shortFirst(d);
             for (int t = 13; t <= 17; ++t) {
                 for (int r = t == 13 ? 2 : 1; r <= (t == 17 ? 4 : 16); ++r) {
                     dropSector(d, t, r);
                 }
             }
         },
         "PCMDAT", "its first sector, track 13 sector 1, holds only 100 of its 256 bytes",
         "absent: sector 6/1/1/1 of track 13 holds only 100 of its 256 bytes"},
        {"MUS02's first sector missing, the rest there", [](Disk& d) { dropSector(d, 22, 5); }, "MUS02",
         "its first sector, track 22 sector 5, is missing; --salvage recovers 1792 of its 2048 bytes",
         "absent: sector 11/0/5/1 of track 22 is missing"},
        {"MUS02's sectors all missing",
         [](Disk& d) {
             for (int r = 5; r <= 12; ++r) {
                 dropSector(d, 22, r);
             }
         },
         "MUS02", "its first sector, track 22 sector 5, is missing", "absent: sector 11/0/5/1 of track 22 is missing"},
        {"DRIVER's track absent", [](Disk& d) { d.tracks.erase(1); }, "DRIVER",
         "its first sector, track 1 sector 1, is missing: the disk has no track 1",
         "absent: sector 0/1/1/1 of track 1 is missing"},
        {"PROG's first track absent, the rest there", [](Disk& d) { d.tracks.erase(2); }, "PROG",
         "its first sector, track 2 sector 1, is missing: the disk has no track 2; --salvage recovers 12032 of its "
         "16128 bytes",
         "absent: sector 1/0/1/1 of track 2 is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = standard();
        c.damage(disk);
        const ImageRun run({d88test::buildDisk(disk)});
        const RunResult cut = run.start({});
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.out, cutting(allBut({c.file})));
        EXPECT_EQ(cut.err, "pralk: " + c.file + ": not written: " + c.why + "\n");
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allBut({c.file})));

        const RunResult check = run.start({"--check"});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.err, "");
        const FileAt& f =
            *std::find_if(kFiles.begin(), kFiles.end(), [&](const FileAt& a) { return a.name == c.file; });
        const std::string length = std::to_string(f.length);
        EXPECT_EQ(reportLine(check.out, c.file),
                  c.file + std::string(7 - c.file.size() + 5 - length.size(), ' ') + length + "  " + c.report);

        const RunResult collection = run.start({"--check", run.paths[0]});
        EXPECT_EQ(collection.status, 1);
        EXPECT_EQ(collection.out, run.paths[0] + ": disk 0: 13 complete, 0 short, 0 unsure, 1 absent\n" + run.paths[0] +
                                      ": disk 0: 13 complete, 0 short, 0 unsure, 1 absent\n");
    }
}

// A disk header with no track: every file is said, and that none was written;
// in a merge, that no dump lists a track only when none of them does.
TEST(Silence, AnUnformattedDiskSaysEveryFileAndThatNoneWasWritten) {
    Disk empty;
    empty.name = "BLANK";
    // A later dump that lists a track, one the plan does not read.
    Disk farTrack = empty;
    farTrack.tracks[79] = standard().tracks[79];
    struct Case {
        const char* what;
        std::vector<Disk> dumps;
        std::string why;  // after "no file written"
    };
    const Case cases[] = {
        {"one image", {empty}, ": the disk lists no track, as an unformatted disk"},
        {"a merge of two", {empty, empty}, ": no dump lists a track, as an unformatted disk"},
        {"a merge whose later dump lists a track", {empty, farTrack}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> images;
        for (const Disk& d : c.dumps) {
            images.push_back(d88test::buildDisk(d));
        }
        const ImageRun run(images);
        const bool merged = images.size() > 1;
        const RunResult cut = run.start(merged ? std::vector<std::string>{"--merge"} : std::vector<std::string>{});
        std::string err;
        for (const FileAt& f : kFiles) {
            err += "pralk: " + f.name + ": not written: its first sector, track " + std::to_string(f.track) +
                   " sector " + std::to_string(f.r) + ", is missing: " + (merged ? "no dump has" : "the disk has no") +
                   " track " + std::to_string(f.track) + "\n";
        }
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.out, "");
        EXPECT_EQ(cut.err, err + "pralk: " + run.paths[0] + ": no file written" + c.why + "\n");
        EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
        if (merged) {
            continue;
        }
        const RunResult collection = run.start({"--check", run.paths[0]});
        EXPECT_EQ(collection.status, 1);
        EXPECT_EQ(collection.out, run.paths[0] + ": disk 0: 0 complete, 0 short, 0 unsure, 14 absent\n" + run.paths[0] +
                                      ": disk 0: 0 complete, 0 short, 0 unsure, 14 absent\n");
    }
}

// A merge whose every dump lacks a file's first sector says so, once.
TEST(Silence, AMergeWhoseEveryDumpLacksAFirstSectorSaysSo) {
    struct Case {
        const char* what;
        std::vector<std::function<void(Disk&)>> dumps;
        std::string why;
    };
    const auto lose = [](Disk& d) { dropSector(d, 22, 5); };
    const auto loseTrack = [](Disk& d) { d.tracks.erase(22); };
    const Case cases[] = {
        {"the sector missing in three dumps",
         {lose, lose, lose},
         "its first sector, track 22 sector 5, is missing in every dump; --salvage recovers 1792 of its 2048 bytes"},
        {"the track absent in one, the sector in the others",
         {loseTrack, lose, lose},
         "its first sector, track 22 sector 5, is missing in every dump; --salvage recovers 1792 of its 2048 bytes"},
        {"the track absent in both",
         {loseTrack, loseTrack},
         "its first sector, track 22 sector 5, is missing: no dump has track 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> images;
        for (const auto& damage : c.dumps) {
            Disk d = standard();
            damage(d);
            images.push_back(d88test::buildDisk(d));
        }
        const ImageRun run(images);
        const RunResult cut = run.start({"--merge"});
        EXPECT_EQ(cut.status, 0);
        // A lost track takes MUS01's end, MUS02 and MUS03's start with it.
        const bool trackGone = c.why.find("no dump has") != std::string::npos;
        if (trackGone) {
            EXPECT_EQ(cut.err,
                      "pralk: MUS01: only 2048 of its 3072 bytes could be read\n"
                      "pralk: MUS02: not written: " +
                          c.why +
                          "\n"
                          "pralk: MUS03: not written: its first sector, track 22 sector 13, is missing: no dump "
                          "has track 22; --salvage recovers 768 of its 1792 bytes\n");
            EXPECT_EQ(cut.out, cutting(allBut({"MUS02", "MUS03"})));
        } else {
            EXPECT_EQ(cut.err, "pralk: MUS02: not written: " + c.why + "\n");
            EXPECT_EQ(cut.out, cutting(allBut({"MUS02"})));
        }
        const RunResult check = run.start({"--check", "--merge"});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.err, "");
        EXPECT_EQ(reportLine(check.out, "MUS02"), "MUS02   2048  absent: sector 11/0/5/1 of track 22 is missing");
    }
}

// A merge names why no dump has a file's first track: every dump ends before
// it, or some lack it and others end before it.
TEST(Silence, AMergeSaysWhichDumpsEndBeforeAMissingTrack) {
    Disk lacking = standard();
    lacking.tracks.erase(22);
    const Bytes whole = d88test::buildDisk(standard());
    // The file ends inside track 21's last record: tracks 22 on are past its end.
    const Bytes endsEarly(whole.begin(),
                          whole.begin() + static_cast<std::ptrdiff_t>(d88test::kHeaderBytes + 22 * kTrackBytes - 100));
    struct Case {
        const char* what;
        std::vector<Bytes> dumps;
        std::string why;  // after "its first sector, track 22 sector 5, is missing: "
    };
    const Case cases[] = {
        {"every dump ends before it", {endsEarly, endsEarly}, "every dump ends before track 22"},
        {"one lacks it, one ends before it",
         {d88test::buildDisk(lacking), endsEarly},
         "no dump has track 22 (@1 ends before it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageRun run(c.dumps);
        const RunResult cut = run.start({"--merge"});
        std::string why = c.why;
        const std::size_t at = why.find("@1");
        if (at != std::string::npos) {
            why.replace(at, 2, run.paths[1]);
        }
        EXPECT_NE(
            cut.err.find("\npralk: MUS02: not written: its first sector, track 22 sector 5, is missing: " + why + "\n"),
            std::string::npos)
            << cut.err;
    }
}

// The file ending before a disk does is said before the first file, in the cut
// and the check, and in the collection's line, with both figures; a trailing
// piece too short for a header is no disk and says nothing.
TEST(Silence, AnImageCutShortIsSaid) {
    const Bytes whole = d88test::buildDisk(standard());
    const std::size_t header = d88test::kHeaderBytes;
    struct Case {
        const char* what;
        Bytes image;
        std::string cutShort;  // the figures' clause; empty: the image is whole
        std::vector<std::string> skipped;
        int disk = 0;  // the disk cut, with -d
    };
    Bytes insideTrack(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(header + 13 * kTrackBytes + 116));
    Bytes atBoundary(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(header + 27 * kTrackBytes));
    // Track 20's entry lies inside the file, its first record's header does not.
    Bytes insideHeader(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(header + 20 * kTrackBytes + 8));
    Bytes twoDisks = d88test::buildImage({standard(1), d88test::standardDisk(4, 2, "SECOND")});
    const std::size_t twoDisksSize = twoDisks.size();
    twoDisks.resize(twoDisksSize - 300);
    // A track's entry counts from its own disk's start: here the second's.
    Bytes secondInsideTrack = d88test::buildImage({standard(1), standard(2)});
    secondInsideTrack.resize(whole.size() + header + 13 * kTrackBytes + 116);
    Bytes scrap = whole;
    scrap.insert(scrap.end(), header - 1, 0x41);
    const auto figures = [](std::size_t fileEnd, int disk, std::size_t diskEnd) {
        return "the image is cut short: the file ends at byte " + std::to_string(fileEnd) + ", inside disk " +
               std::to_string(disk) + ", which ends at byte " + std::to_string(diskEnd) + " by its size field";
    };
    const Case cases[] = {
        {"inside track 13",
         insideTrack,
         figures(insideTrack.size(), 0, whole.size()),
         {"PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07", "MUS08", "MUS09", "MUS10"}},
        {"at the end of track 26", atBoundary, figures(atBoundary.size(), 0, whole.size()), {}},
        {"inside the header of track 20's first record",
         insideHeader,
         figures(insideHeader.size(), 0, whole.size()),
         {"MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07", "MUS08", "MUS09", "MUS10"}},
        {"a second disk cut short", twoDisks, figures(twoDisks.size(), 1, twoDisksSize), {}},
        {"a trailing piece shorter than a header", scrap, "", {}},
        {"the second disk cut inside track 13, cut with -d 1",
         secondInsideTrack,
         figures(secondInsideTrack.size(), 1, 2 * whole.size()),
         {"PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07", "MUS08", "MUS09", "MUS10"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageRun run({c.image});
        const std::string line = c.cutShort.empty() ? "" : "pralk: " + run.paths[0] + ": " + c.cutShort + "\n";
        const std::vector<std::string> disk = {"-d", std::to_string(c.disk)};
        const auto with = [&disk](std::vector<std::string> options) {
            options.insert(options.begin(), disk.begin(), disk.end());
            return options;
        };
        const RunResult cut = run.start(with({}));
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.out, cutting(allBut(c.skipped)));
        std::string skipped;
        for (const std::string& name : c.skipped) {
            const FileAt& f =
                *std::find_if(kFiles.begin(), kFiles.end(), [&](const FileAt& a) { return a.name == name; });
            skipped += "pralk: " + name + ": not written: its first sector, track " + std::to_string(f.track) +
                       " sector " + std::to_string(f.r) +
                       (f.track == 13 ? ", holds only 100 of its 256 bytes"
                                      : ", is missing: the file ends before track " + std::to_string(f.track)) +
                       "\n";
        }
        EXPECT_EQ(cut.err, line + skipped);

        const RunResult check = run.start(with({"--check"}));
        EXPECT_EQ(check.err, line);
        EXPECT_EQ(check.status, c.skipped.empty() ? 0 : 1);

        const RunResult collection = run.start(with({"--check", run.paths[0]}));
        const std::string counts = std::to_string(kFiles.size() - c.skipped.size()) + " complete, 0 short, 0 unsure, " +
                                   std::to_string(c.skipped.size()) + " absent";
        const std::string one = run.paths[0] + ": disk " + std::to_string(c.disk) + ": " + counts +
                                (c.cutShort.empty() ? "" : "; " + c.cutShort) + "\n";
        EXPECT_EQ(collection.out, one + one);
        EXPECT_EQ(collection.err, "");
    }
}

// Consecutive sectors with one cause are one range, across tracks too; a line
// names a handful of ranges and counts the rest, pointing at --check.
TEST(Silence, RescueLinesAreRangesAndCapped) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> damage;
        std::string err;
    };
    const Case cases[] = {
        {"two whole tracks of PROG absent",
         [](Disk& d) {
             d.tracks.erase(3);
             d.tracks.erase(4);
         },
         "pralk: PROG: holes, written as zeros: bytes 4096-12287 (track 3 sector 1 to track 4 sector 16: missing)\n"},
        {"every other sector of PCMDAT missing",
         [](Disk& d) {
             for (int t = 13; t <= 17; ++t) {
                 for (int r = 2; r <= (t == 17 ? 4 : 16); r += 2) {
                     dropSector(d, t, r);
                 }
             }
         },
         "pralk: PCMDAT: holes, written as zeros: bytes 256-511 (track 13 sector 2: missing), bytes 768-1023 (track "
         "13 sector 4: missing), bytes 1280-1535 (track 13 sector 6: missing), bytes 1792-2047 (track 13 sector 8: "
         "missing), bytes 2304-2559 (track 13 sector 10: missing), and 29 more ranges (--check maps every sector)\n"},
        {"a run of errors, then one missing sector, then errors",
         [](Disk& d) {
             for (int r = 1; r <= 16; ++r) {
                 recordOf(d, 1, r).status = 0xB0;
             }
             dropSector(d, 1, 9);
         },
         "pralk: DRIVER: holes, written as zeros: bytes 2048-2303 (track 1 sector 9: missing)\n"
         "pralk: DRIVER: unsure: bytes 0-2047 (track 1 sectors 1-8: data CRC error), bytes 2304-4095 (track 1 "
         "sectors 10-16: data CRC error)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = standard();
        c.damage(disk);
        const ImageRun run({d88test::buildDisk(disk)});
        const RunResult cut = run.start({"--salvage"});
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.out, cutting(allBut({})));
        EXPECT_EQ(cut.err, c.err);
    }
}

// Dumps of two disks: one line asks whether they are dumps of one disk, in the
// cut and the check; each file's line is one range naming the dumps by path.
TEST(Silence, DumpsOfDifferentDisksAreQuestioned) {
    const ImageRun run({d88test::buildDisk(standard(1)), d88test::buildDisk(standard(2))});
    const std::string a = run.paths[0];
    const std::string b = run.paths[1];
    const std::string question =
        "pralk: " + a + " and " + b +
        " differ in 251 of the 251 sectors both read cleanly: are they dumps of the same disk?\n";
    const RunResult cut = run.start({"--merge"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, cutting(allBut({})));
    ASSERT_EQ(cut.err.rfind(question, 0), 0U) << cut.err;
    const std::string differ = ": clean copies differ in " + a + " and " + b + ", " + a + " taken)\n";
    EXPECT_NE(cut.err.find("\npralk: DRIVER: unsure: bytes 0-4095 (track 1 sectors 1-16" + differ), std::string::npos)
        << cut.err;
    // Each file one line: its run is one range, across tracks too.
    EXPECT_NE(cut.err.find("\npralk: PCMDAT: unsure: bytes 0-17407 (track 13 sector 1 to track 17 sector 4" + differ),
              std::string::npos)
        << cut.err;
    EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 15);

    const RunResult check = run.start({"--check", "--merge"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, question);

    // Two dumps of one disk with a few differing sectors are not questioned.
    Disk near = standard(1);
    recordOf(near, 2, 5).data[8] ^= 1;
    const ImageRun same({d88test::buildDisk(standard(1)), d88test::buildDisk(near)});
    EXPECT_EQ(same.start({"--check", "--merge"}).err, "");
}

// With standard output in a file, a signal between two files leaves the lines of
// the files already replaced in it, and those files whole; nothing else.
TEST(Silence, TheLogSurvivesASignal) {
    struct Case {
        const char* signal;
        int number;
        int renames;  // the signal comes right after this many files are replaced
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, 3}, {"SIGINT", SIGINT, 1}, {"SIGHUP", SIGHUP, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const ImageRun run({d88test::buildDisk(standard())});
        const std::string log = run.dir.file("log.txt");
        d88test::writeFile(log, {});
        const RunResult r =
            d88test::runProgram("/usr/bin/strace",
                                {"-qq", "-o", "/dev/null", "-e",
                                 std::string("inject=rename:signal=") + c.signal + ":when=" + std::to_string(c.renames),
                                 PRALK_EXE, run.paths[0]},
                                run.work.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"}, log);
        EXPECT_EQ(r.signal == c.number || r.status == 128 + c.number, true) << r.status << " " << r.signal;
        std::vector<std::string> replaced;
        for (int k = 0; k < c.renames; ++k) {
            replaced.push_back(kFiles[static_cast<std::size_t>(k)].name);
        }
        const Bytes logged = d88test::readFile(log);
        EXPECT_EQ(std::string(logged.begin(), logged.end()), cutting(replaced));
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(replaced));
        for (const std::string& name : replaced) {
            const FileAt& f =
                *std::find_if(kFiles.begin(), kFiles.end(), [&](const FileAt& a) { return a.name == name; });
            EXPECT_EQ(fs::file_size(run.work.path() / name), f.length) << name;
        }
    }
}

// On a terminal each line of the log goes out before the next file is cut, as a
// line-buffered stream would show it, not all at once at the end.
TEST(Silence, ATerminalSeesEachLineBeforeTheNextFile) {
    const ImageRun run({d88test::buildDisk(standard())});
    const std::string trace = run.dir.file("trace.txt");
    const RunResult r = d88test::runInTerminal(
        "/usr/bin/strace", {"-qq", "-o", trace, "-e", "trace=write,rename", PRALK_EXE, run.paths[0]}, run.work.path(),
        {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 0);
    // The log's writes and the renames, in their order.
    const Bytes traced = d88test::readFile(trace);
    std::istringstream lines(std::string(traced.begin(), traced.end()));
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);) {
        const std::string write = "write(1, \"";
        if (line.rfind(write, 0) == 0) {
            events.push_back("out " + line.substr(write.size(), line.find("\", ", write.size()) - write.size()));
        } else if (line.rfind("rename(", 0) == 0) {
            const std::size_t end = line.rfind('"');
            const std::size_t start = line.rfind('"', end - 1) + 1;
            events.push_back("rename " + line.substr(start, end - start));
        }
    }
    std::vector<std::string> want;
    for (const FileAt& f : kFiles) {
        want.push_back("out cutting ... " + f.name + "\\n");
        want.push_back("rename " + f.name);
    }
    EXPECT_EQ(events, want);
}

}  // namespace
