// SPDX-License-Identifier: MIT
// The pralk command from the outside: run in a fresh folder on images built here,
// checking standard output, standard error's bytes, the exit status and every file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Disk;
using d88test::dropSector;
using d88test::Record;
using d88test::RunResult;

using Expected = d88test::PlanFileAt;
const std::vector<Expected>& kFiles = d88test::kPlanFiles;

Bytes expectedContent(int seed, const Expected& file) {
    Bytes out;
    int track = file.track;
    int r = file.r;
    while (out.size() < file.length) {
        const Bytes s = d88test::sectorPattern(seed, track, r);
        out.insert(out.end(), s.begin(), s.end());
        r = r == 16 ? 1 : r + 1;
        track += r == 1 ? 1 : 0;
    }
    out.resize(file.length);
    return out;
}

std::string cuttingLines(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += "cutting ... " + name + "\n";
    }
    return out;
}

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const Expected& f : kFiles) {
        names.push_back(f.name);
    }
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The line of a file the cut skips because the track where it begins is not on
// the disk, and what --salvage would recover of it, if anything.
std::string noTrackLine(const std::string& name, std::size_t recoverable = 0) {
    const Expected& f = d88test::planFileNamed(name);
    return "pralk: " + name + ": not written: its first sector, track " + std::to_string(f.track) + " sector " +
           std::to_string(f.r) + ", is missing: the disk has no track " + std::to_string(f.track) +
           (recoverable == 0 ? std::string()
                             : "; --salvage recovers " + std::to_string(recoverable) + " of its " +
                                   std::to_string(f.length) + " bytes") +
           "\n";
}

// A folder to run in, with the image beside it.
struct ToolRun {
    d88test::TempDir imageDir;
    d88test::TempDir work;
    std::string imagePath = imageDir.file("disk.d88");
    RunResult result;

    RunResult start(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LC_ALL=C"},
                    const std::string& stdoutPath = {}, bool oneFile = false) {
        result = d88test::runProgram(PRALK_EXE, args, work.path(), env, stdoutPath, oneFile);
        return result;
    }
    RunResult cut(const Bytes& image) {
        d88test::writeFile(imagePath, image);
        return start({imagePath});
    }
    Bytes output(const std::string& name) const { return d88test::readFile(work.file(name)); }
};

void expectFilesIntact(const ToolRun& run, int seed, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        EXPECT_EQ(run.output(name), expectedContent(seed, d88test::planFileNamed(name))) << name;
    }
}

// A run refused before any cut: status 1, nothing on standard output, exactly
// `err` on standard error, and no file written.
void expectRefused(const ToolRun& run, const RunResult& r, const std::string& err) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
}

Disk standard(int seed = 1) { return d88test::standardDisk(80, seed); }

// ---------------------------------------------------------------------------

TEST(Pralk, CutsEveryFileOfAWellFormedDisk) {
    ToolRun run;
    const RunResult r = run.cut(d88test::buildDisk(standard()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cuttingLines(allNames()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allNames()));
    expectFilesIntact(run, 1, allNames());
}

TEST(Pralk, CutsOnlyTheFirstDisk) {
    ToolRun run;
    const RunResult r = run.cut(d88test::buildImage({standard(1), standard(2), standard(3)}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cuttingLines(allNames()));
    expectFilesIntact(run, 1, allNames());
}

TEST(Pralk, ReplacesFilesThatExist) {
    ToolRun run;
    d88test::writeFile(run.work.file("DRIVER"), Bytes(10000, 0xEE));
    EXPECT_EQ(run.cut(d88test::buildDisk(standard())).status, 0);
    expectFilesIntact(run, 1, {"DRIVER"});
}

// A track that is not there, however the track table says so, skips the file that
// starts on it without a word; every other cut still runs.
TEST(Pralk, SkipsAFileWhoseFirstTrackIsAbsent) {
    struct Case {
        const char* what;
        int track;
        std::function<void(Bytes&)> damage;
        std::string skipped;
        std::string err;
    };
    const auto setEntry = [](int track, std::int32_t value) {
        return [=](Bytes& image) { d88test::putLe32(image, d88test::trackTableEntry(track), value); };
    };
    const std::string noDriver =
        "pralk: DRIVER: not written: its first sector, track 1 sector 1, is missing: the disk "
        "has no track 1\n";
    const Case cases[] = {
        {"track 1 entry 0", 1, setEntry(1, 0), "DRIVER", noDriver},
        {"track 1 entry negative", 1, setEntry(1, -16), "DRIVER", noDriver},
        {"track 1 entry past the disk size", 1, setEntry(1, 0x7FFFFFFF), "DRIVER", noDriver},
        // MUS00 goes on into track 21, which is there.
        {"track 20 entry 0", 20, setEntry(20, 0), "MUS00",
         "pralk: MUS00: not written: its first sector, track 20 sector 1, is missing: the disk has no track 20; "
         "--salvage recovers 2048 of its 6144 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = d88test::buildDisk(standard());
        c.damage(image);
        ToolRun run;
        const RunResult r = run.cut(image);
        std::vector<std::string> names = allNames();
        names.erase(std::find(names.begin(), names.end(), c.skipped));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(names));
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(names));
        expectFilesIntact(run, 1, names);
    }
}

// A run that breaks off still gives a file of full length; what was not read is zero
// (never an earlier file's bytes), and stderr says how much was read.
TEST(Pralk, AShortRunIsPaddedWithZerosAndReported) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> damage;
        std::function<Bytes(Bytes)> truncate;
        std::string file;
        std::size_t readBytes;  // whole sectors counted
        std::size_t keptBytes;  // bytes of the file that hold disk data
    };
    // The image cut short is said before the first file, with where the file ends
    // and where the disk's size field says the disk does.
    const auto none = [](Bytes image) { return image; };
    const Case cases[] = {
        {"PROG's second sector missing", [](Disk& d) { dropSector(d, 2, 2); }, none, "PROG", 256, 256},
        {"DRIVER's third sector 128 bytes long",
         [](Disk& d) {
             for (Record& rec : d.tracks[1]) {
                 if (rec.r == 3) {
                     rec.data.resize(128);
                 }
             }
         },
         none, "DRIVER", 512, 640},
        {"the file ends 100 bytes into MUS10's fourth sector",
         [](Disk& d) {
             // Track 26 last, in sector order, so that the cut falls inside sector 4.
             d.tracks.erase(d.tracks.upper_bound(26), d.tracks.end());
             std::sort(d.tracks[26].begin(), d.tracks[26].end(),
                       [](const Record& a, const Record& b) { return a.r < b.r; });
         },
         [](Bytes image) {
             image.resize(image.size() - std::size_t{12} * (16 + 256) - 256 + 100);
             return image;
         },
         "MUS10", 768, 868},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = standard();
        c.damage(disk);
        ToolRun run;
        const Bytes whole = d88test::buildDisk(disk);
        const Bytes image = c.truncate(whole);
        const RunResult r = run.cut(image);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(allNames()));
        const Expected& file = d88test::planFileNamed(c.file);
        const std::string cutShort = image.size() == whole.size()
                                         ? ""
                                         : "pralk: " + run.imagePath +
                                               ": the image is cut short: the file ends at byte " +
                                               std::to_string(image.size()) + ", inside disk 0, which ends at byte " +
                                               std::to_string(whole.size()) + " by its size field\n";
        EXPECT_EQ(r.err, cutShort + "pralk: " + c.file + ": only " + std::to_string(c.readBytes) + " of its " +
                             std::to_string(file.length) + " bytes could be read\n");
        Bytes want = expectedContent(1, file);
        std::fill(want.begin() + static_cast<std::ptrdiff_t>(c.keptBytes), want.end(), 0);
        EXPECT_EQ(run.output(c.file), want);
        std::vector<std::string> others = allNames();
        others.erase(std::find(others.begin(), others.end(), c.file));
        expectFilesIntact(run, 1, others);
    }
}

// Standard output is buffered when it goes to a file; a message must still come
// after the "cutting" line of its own file and before the next one.
TEST(Pralk, MessagesKeepTheirPlaceWhenBothStreamsShareAFile) {
    Disk disk = standard();
    dropSector(disk, 2, 2);
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(disk));
    const RunResult r = run.start({run.imagePath}, {"LC_ALL=C"}, {}, true);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> names = allNames();
    EXPECT_EQ(r.out, cuttingLines({names.begin(), names.begin() + 2}) +
                         "pralk: PROG: only 256 of its 16128 bytes could be read\n" +
                         cuttingLines({names.begin() + 2, names.end()}));
}

// The usage line first, as it has always been; then what is wrong, and where to
// read more, as GNU tools say it.
TEST(Pralk, AWrongCommandLineIsRefusedWithoutTouchingAnything) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{}, "no IMAGE given"},
        {{"a.d88", "b.d88"},
         "2 images, but one cut reads one; --merge cuts several dumps of one disk, --check checks a collection"},
        {{"-C", ".", "a.d88", "b.d88", "c.d88"},
         "3 images, but one cut reads one; --merge cuts several dumps of one disk, --check checks a collection"},
        {{"--disk", "sample.d88"}, "no IMAGE given (--disk took 'sample.d88' as its value)"},
        {{"-C", "out"}, "no IMAGE given (-C took 'out' as its value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun run;
        const RunResult r = run.start(c.args);
        expectRefused(run, r,
                      "Usage: pralk [d88file]\npralk: " + c.problem + "\nTry 'pralk --help' for more information.\n");
    }
}

// The open failure speaks Shift-JIS only where the locale's character set is
// Shift-JIS, and UTF-8 everywhere else, a C or POSIX locale or none included.
TEST(Pralk, AnImageThatCannotBeOpenedIsReportedInTheLocalesCharset) {
    const std::string utf8 =
        "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
        "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";
    const std::string sjis =
        "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab"
        "\x82\xdc\x82\xb9\x82\xf1.\n";
    struct Case {
        std::vector<std::string> env;
        const std::string* message;
    };
    const Case cases[] = {
        {{"LC_ALL=C.UTF-8"}, &utf8},
        {{"LC_ALL=ja_JP.utf8"}, &utf8},
        {{"LANG=ja_JP.UTF-8"}, &utf8},
        {{"LC_CTYPE=en_US.UTF-8@euro", "LANG=C"}, &utf8},
        {{"LC_ALL=", "LANG=C.UTF-8"}, &utf8},
        {{"LC_ALL=C", "LANG=ja_JP.SJIS"}, &utf8},
        {{"LC_ALL=POSIX"}, &utf8},
        {{"LANG=ja_JP.SJIS"}, &sjis},
        {{"LC_ALL=ja_JP.CP932"}, &sjis},
        {{"LC_CTYPE=ja_JP.Shift_JIS", "LANG=C.UTF-8"}, &sjis},
        {{"LANG=ja_JP.Windows-31J"}, &sjis},
        {{"LANG=ja_JP.eucJP"}, &utf8},
        {{"LC_CTYPE=UTF-8"}, &utf8},
        {{"LC_ALL=ja_JP.sjis@x", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, &sjis},
        {{}, &utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "no locale" : c.env[0]);
        ToolRun run;
        const std::string absent = run.imageDir.file("absent.d88");
        const RunResult r = run.start({absent}, c.env);
        expectRefused(run, r, *c.message + "pralk: cannot open " + absent + ": No such file or directory\n");
    }
}

TEST(Pralk, AFileWithoutADiskIsAnError) {
    const std::vector<Bytes> images = {Bytes(), Bytes(d88test::kHeaderBytes - 1, 0x20)};
    for (const Bytes& image : images) {
        SCOPED_TRACE(image.size());
        ToolRun run;
        const RunResult r = run.cut(image);
        expectRefused(run, r, "pralk: " + run.imagePath + ": no complete D88 disk header in the file\n");
    }
    // A folder opens as a stream on this system, but reading it fails: that is
    // said as such, not as a file without a disk.
    ToolRun run;
    const RunResult r = run.start({run.imageDir.path().string()});
    expectRefused(run, r, "pralk: cannot read " + run.imageDir.path().string() + ": Is a directory\n");
}

// The "cutting" lines are part of the result: losing them is not success.
TEST(Pralk, AStandardOutputThatCannotBeWrittenIsAnError) {
    for (const char* option : {"", "--help", "--version"}) {
        SCOPED_TRACE(option);
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        const RunResult r = run.start({*option != '\0' ? option : run.imagePath}, {"LC_ALL=C"}, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pralk: cannot write to standard output: No space left on device\n");
        if (*option == '\0') {
            expectFilesIntact(run, 1, allNames());
        }
    }
}

// Lines lost by the flush before a warning stay lost, and the run fails, though
// the last flush of the run succeeds: the second write of this run is that flush.
TEST(Pralk, AnEarlierFailedFlushOfStandardOutputIsAnError) {
    ToolRun run;
    // PROG breaks off at its third sector; the first write is DRIVER's.
    Disk disk = standard();
    dropSector(disk, 2, 3);
    d88test::writeFile(run.imagePath, d88test::buildDisk(disk));
    const RunResult r = d88test::runProgram(
        "/usr/bin/strace",
        {"-qq", "-o", "/dev/null", "-e", "inject=write:error=ENOSPC:when=2", PRALK_EXE, run.imagePath}, run.work.path(),
        {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> names = allNames();
    EXPECT_EQ(r.out, cuttingLines({names.begin() + 2, names.end()}));
    EXPECT_EQ(r.err,
              "pralk: PROG: only 512 of its 16128 bytes could be read\n"
              "pralk: cannot write to standard output: No space left on device\n");
}

// ---------------------------------------------------------------------------
// Losing nothing: every output is replaced whole or not at all.

constexpr const char* kStrace = "/usr/bin/strace";
constexpr uid_t kNobody = 65534;
// LeakSanitizer cannot work under a tracer; in the sanitizer build it would say so.
const std::vector<std::string> kTracedEnv = {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};

// `line` (a program and its arguments) run as nobody, with no groups.
std::vector<std::string> asNobodyLine(const std::vector<std::string>& line) {
    std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                    "--regid=" + std::to_string(kNobody), "--clear-groups"};
    out.insert(out.end(), line.begin(), line.end());
    return out;
}

// The command line that runs pralk with `args` as nobody, after opening the run's
// folders and image to everyone. Root may write anything: a run that must meet a
// refusal goes as nobody.
std::vector<std::string> asNobody(const ToolRun& run, const std::vector<std::string>& args) {
    fs::permissions(run.work.path(), fs::perms::all);
    fs::permissions(run.imageDir.path(), fs::perms::all);
    fs::permissions(run.imagePath, fs::perms::owner_read | fs::perms::others_read);
    std::vector<std::string> line = {PRALK_EXE};
    line.insert(line.end(), args.begin(), args.end());
    return asNobodyLine(line);
}

// The permission bits a new file gets from this process's umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

mode_t modeOf(const fs::path& path) { return static_cast<mode_t>(fs::status(path).permissions()); }

// What the folder held before a run: each file as a disk of seed 2 gives it.
void putOldFiles(const ToolRun& run, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        d88test::writeFile(run.work.file(name), expectedContent(2, d88test::planFileNamed(name)));
    }
}

std::vector<std::string> allBut(const std::vector<std::string>& left) {
    std::vector<std::string> names = allNames();
    for (const std::string& name : left) {
        names.erase(std::find(names.begin(), names.end(), name));
    }
    return names;
}

// pralk under strace with one fault injected (an inject= expression).
std::vector<std::string> injected(const std::string& expression, const std::vector<std::string>& args) {
    std::vector<std::string> line = {"-qq", "-o", "/dev/null", "-e", "inject=" + expression, PRALK_EXE};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

struct MistakeCase {
    const char* what;
    // Prepares the folders and returns the program and its arguments.
    std::function<std::vector<std::string>(ToolRun&)> setUp;
    int status;
    std::string err;
    std::function<void(const ToolRun&)> check;
};

// The ordinary mistakes of a user, and the folder's contents after each. A failure
// in the middle of the run, with good cuts after it, still ends with status 1.
TEST(Pralk, NoMistakeLosesAFile) {
    const Bytes image = d88test::buildDisk(standard());
    const auto plain = [](ToolRun& run) { return std::vector<std::string>{PRALK_EXE, run.imagePath}; };
    const auto oldProgKept = [](const ToolRun& run) {
        EXPECT_EQ(run.output("PROG"), expectedContent(2, d88test::planFileNamed("PROG")));
        expectFilesIntact(run, 1, allBut({"PROG"}));
    };
    const MistakeCase cases[] = {
        {"the image is named like an output",
         [&](ToolRun& run) {
             d88test::writeFile(run.work.file("PROG"), image);
             return std::vector<std::string>{PRALK_EXE, "PROG"};
         },
         1, "pralk: not replacing PROG: it is the image being cut\n",
         [&](const ToolRun& run) {
             EXPECT_EQ(run.output("PROG"), image);
             expectFilesIntact(run, 1, allBut({"PROG"}));
         }},
        {"an output is a hard link to the image",
         [&](ToolRun& run) {
             fs::create_hard_link(run.imagePath, run.work.path() / "MUS03");
             return plain(run);
         },
         1, "pralk: not replacing MUS03: it is the image being cut\n",
         [&](const ToolRun& run) {
             EXPECT_EQ(run.output("MUS03"), image);
             expectFilesIntact(run, 1, allBut({"MUS03"}));
         }},
        {"the disk is full when PROG is written",
         [&](ToolRun& run) {
             putOldFiles(run, allNames());
             std::vector<std::string> line = injected("write:error=ENOSPC:when=2", {run.imagePath});
             line.insert(line.begin(), kStrace);
             return line;
         },
         1, "pralk: cannot write PROG: No space left on device\n",
         [](const ToolRun& run) {
             EXPECT_EQ(run.output("PROG"), expectedContent(2, d88test::planFileNamed("PROG")));
             expectFilesIntact(run, 1, allBut({"PROG"}));
         }},
        {"PCMDAT is larger than the file-size limit",
         [&](ToolRun& run) {
             putOldFiles(run, {"PCMDAT"});
             // Without the signal ignored, the limit would end the process at once.
             return std::vector<std::string>{
                 "/bin/sh", "-c",      "trap '' XFSZ; exec /usr/bin/prlimit --fsize=16384 \"$@\"",
                 "sh",      PRALK_EXE, run.imagePath};
         },
         1, "pralk: cannot write PCMDAT: File too large\n",
         [](const ToolRun& run) {
             EXPECT_EQ(run.output("PCMDAT"), expectedContent(2, d88test::planFileNamed("PCMDAT")));
             expectFilesIntact(run, 1, allBut({"PCMDAT"}));
         }},
        {"PROG is a link to a file elsewhere",
         [&](ToolRun& run) {
             d88test::writeFile(run.imageDir.file("precious"), Bytes(100, 0x55));
             fs::create_symlink(run.imageDir.file("precious"), run.work.path() / "PROG");
             return plain(run);
         },
         0, "",
         [](const ToolRun& run) {
             EXPECT_EQ(d88test::readFile(run.imageDir.file("precious")), Bytes(100, 0x55));
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work.path() / "PROG")));
             expectFilesIntact(run, 1, allNames());
         }},
        {"MUS03 is a link to /dev/full",
         [&](ToolRun& run) {
             fs::create_symlink("/dev/full", run.work.path() / "MUS03");
             return plain(run);
         },
         0, "",
         [](const ToolRun& run) {
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work.path() / "MUS03")));
             expectFilesIntact(run, 1, allNames());
         }},
        {"a folder is in PROG's way",
         [&](ToolRun& run) {
             fs::create_directory(run.work.path() / "PROG");
             return plain(run);
         },
         1, "pralk: cannot replace PROG: Is a directory\n",
         [](const ToolRun& run) {
             EXPECT_TRUE(fs::is_directory(run.work.path() / "PROG"));
             EXPECT_TRUE(fs::is_empty(run.work.path() / "PROG"));
             expectFilesIntact(run, 1, allBut({"PROG"}));
         }},
        {"PROG may not be written",
         [&](ToolRun& run) {
             putOldFiles(run, {"PROG"});
             fs::permissions(run.work.path() / "PROG", fs::perms::owner_read | fs::perms::group_read);
             return geteuid() != 0 ? plain(run) : asNobody(run, {run.imagePath});
         },
         1, "pralk: cannot replace PROG: Permission denied\n", oldProgKept},
        {"PROG is the user's own but read-only",
         [&](ToolRun& run) {
             putOldFiles(run, {"PROG"});
             fs::permissions(run.work.path() / "PROG", fs::perms::owner_read | fs::perms::group_read);
             if (geteuid() != 0) {
                 return plain(run);
             }
             // Root's own files are all writable to root: nobody owns this one.
             EXPECT_EQ(chown(run.work.file("PROG").c_str(), kNobody, kNobody), 0);
             return asNobody(run, {run.imagePath});
         },
         1, "pralk: cannot replace PROG: Permission denied\n", oldProgKept},
        {"PROG is a link to the image",
         [&](ToolRun& run) {
             fs::create_symlink(run.imagePath, run.work.path() / "PROG");
             return plain(run);
         },
         0, "",
         [](const ToolRun& run) {
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work.path() / "PROG")));
             expectFilesIntact(run, 1, allNames());
         }},
        {"the image is given as a link named like an output",
         [&](ToolRun& run) {
             fs::create_symlink(run.imagePath, run.work.path() / "PROG");
             return std::vector<std::string>{PRALK_EXE, "PROG"};
         },
         0, "",
         [](const ToolRun& run) {
             // The link is replaced by a file of its own, with a new file's mode, not the link's.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work.path() / "PROG")));
             EXPECT_EQ(modeOf(run.work.path() / "PROG"), newFileMode());
             expectFilesIntact(run, 1, allNames());
         }},
        {"the image is reached through a link, and is named like an output",
         [&](ToolRun& run) {
             d88test::writeFile(run.work.file("PROG"), image);
             fs::create_symlink(run.work.path() / "PROG", run.imageDir.path() / "link.d88");
             return std::vector<std::string>{PRALK_EXE, run.imageDir.file("link.d88")};
         },
         1, "pralk: not replacing PROG: it is the image being cut\n",
         [&](const ToolRun& run) {
             EXPECT_EQ(run.output("PROG"), image);
             expectFilesIntact(run, 1, allBut({"PROG"}));
         }},
        {"a write of PROG is interrupted by a signal that is handled",
         [&](ToolRun& run) {
             putOldFiles(run, allNames());
             // What a handled signal without SA_RESTART makes of a write: nothing written, EINTR.
             std::vector<std::string> line = injected("write:error=EINTR:when=2", {run.imagePath});
             line.insert(line.begin(), kStrace);
             return line;
         },
         0, "", [](const ToolRun& run) { expectFilesIntact(run, 1, allNames()); }},
        // The fourteen files' writes come first; the cut's log goes out after them,
        // in one write, and is written again, not given up.
        {"the log's write to standard output is interrupted by a signal that is handled",
         [&](ToolRun& run) {
             std::vector<std::string> line = injected("write:error=EINTR:when=15", {run.imagePath});
             line.insert(line.begin(), kStrace);
             return line;
         },
         0, "", [](const ToolRun& run) { expectFilesIntact(run, 1, allNames()); }},
        {"the new PROG cannot be renamed over the old",
         [&](ToolRun& run) {
             putOldFiles(run, allNames());
             // Only the outputs are renamed: DRIVER's is the first rename, PROG's the second.
             std::vector<std::string> line = injected("rename:error=EACCES:when=2", {run.imagePath});
             line.insert(line.begin(), kStrace);
             return line;
         },
         1, "pralk: cannot replace PROG: Permission denied\n",
         [](const ToolRun& run) {
             EXPECT_EQ(run.output("PROG"), expectedContent(2, d88test::planFileNamed("PROG")));
             expectFilesIntact(run, 1, allBut({"PROG"}));
         }},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run;
        d88test::writeFile(run.imagePath, image);
        std::vector<std::string> line = c.setUp(run);
        const std::string program = line.front();
        line.erase(line.begin());
        const RunResult r = d88test::runProgram(program, line, run.work.path(), kTracedEnv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, cuttingLines(allNames()));
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d88test::readFile(run.imagePath), image);
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allNames()));
        c.check(run);
    }
}

// A replaced file keeps its permission bits, execute bits included, whatever the
// umask; a new one gets what the umask leaves of 0666, also where a link stood.
TEST(Pralk, ModesComeFromTheOldFileOrTheUmask) {
    struct Case {
        mode_t umask;
        std::map<std::string, mode_t> old;  // the outputs there before the run, with their modes
        std::map<std::string, mode_t> want;
    };
    const Case cases[] = {
        {022, {{"PROG", 0755}, {"MUS00", 0640}}, {{"DRIVER", 0644}, {"PROG", 0755}, {"MUS00", 0640}}},
        {0, {{"PROG", 0711}}, {{"DRIVER", 0666}, {"PROG", 0711}}},
        {077, {{"PROG", 0754}, {"MUS01", 0644}}, {{"DRIVER", 0600}, {"PROG", 0754}, {"MUS01", 0644}}},
        {027, {{"PCMDAT", 0700}}, {{"PROG", 0640}, {"PCMDAT", 0700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        for (const auto& [name, mode] : c.old) {
            putOldFiles(run, {name});
            fs::permissions(run.work.path() / name, static_cast<fs::perms>(mode));
        }
        // A link's own bits (0777) are no file's to pass on.
        fs::create_symlink(run.imageDir.file("elsewhere"), run.work.path() / "MUS03");
        std::ostringstream line;
        line << "umask " << std::oct << c.umask << "; exec \"$@\"";
        const RunResult r = d88test::runProgram("/bin/sh", {"-c", line.str(), "sh", PRALK_EXE, run.imagePath},
                                                run.work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectFilesIntact(run, 1, allNames());
        for (const auto& [name, mode] : c.want) {
            EXPECT_EQ(modeOf(run.work.path() / name), mode) << name;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.work.path() / "MUS03")));
        EXPECT_EQ(modeOf(run.work.path() / "MUS03"), 0666 & ~c.umask) << "MUS03, where a link stood";
    }
}

// Each temporary file is the output's name, ".pralk-" and six letters or digits,
// whatever name came before it; it is created exclusively, so that no other
// writer's file and no link is taken over, and then renamed over that output.
TEST(Pralk, TemporaryFilesAreNamedAfterTheirOutput) {
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    const std::string trace = run.imageDir.file("trace");
    const RunResult r =
        d88test::runProgram(kStrace, {"-qq", "-o", trace, "-e", "trace=openat,rename", PRALK_EXE, run.imagePath},
                            run.work.path(), kTracedEnv);
    ASSERT_EQ(r.status, 0);
    const Bytes log = d88test::readFile(trace);
    std::istringstream in(std::string(log.begin(), log.end()));
    const std::regex created(R"re(^openat\(AT_FDCWD, "([^"]*)", ([A-Z_|]*O_CREAT[A-Z_|]*))re");
    const std::regex renamed(R"re(^rename\("([^"]*)", "([^"]*)"\) += 0$)re");
    std::vector<std::string> names;
    std::string open;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, created)) {
            open = m[1];
            EXPECT_NE(m[2].str().find("O_EXCL"), std::string::npos) << line;
        } else if (std::regex_search(line, m, renamed)) {
            const std::string name = m[2];
            EXPECT_EQ(m[1], open) << name << ": not the file just created";
            EXPECT_TRUE(std::regex_match(open, std::regex(name + R"(\.pralk-[A-Za-z0-9]{6})"))) << open;
            names.push_back(name);
        }
    }
    EXPECT_EQ(names, allNames());
}

// A replacement is a new file: an old one passes on its permission bits, and
// another name of the old file keeps the old content.
TEST(Pralk, ReplacedFilesKeepTheirModeAndOtherNames) {
    ToolRun run;
    putOldFiles(run, {"PROG", "MUS00"});
    fs::permissions(run.work.path() / "PROG", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(run.work.path() / "MUS00", run.imageDir.path() / "other-name");
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(run.cut(d88test::buildDisk(standard())).status, 0);
    expectFilesIntact(run, 1, allNames());
    EXPECT_EQ(fs::status(run.work.path() / "PROG").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(static_cast<mode_t>(fs::status(run.work.path() / "DRIVER").permissions()), 0666 & ~mask);
    EXPECT_EQ(d88test::readFile(run.imageDir.file("other-name")), expectedContent(2, d88test::planFileNamed("MUS00")));
}

// A signal during a cut removes the file in progress and ends the run as that
// signal does; files already cut stay, the others keep what they held. A signal
// that was ignored when pralk started stays ignored.
TEST(Pralk, AnInterruptedRunLeavesNoPartOfAFile) {
    struct Case {
        const char* signalName;
        int signal;
        bool ignored;
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGHUP", SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signalName) + (c.ignored ? " ignored" : ""));
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        putOldFiles(run, allBut({"MUS10"}));
        // The second write is PROG's; DRIVER is complete by then.
        std::vector<std::string> line =
            injected(std::string("write:signal=") + c.signalName + ":when=2", {run.imagePath});
        line.insert(line.begin(), {"-c", std::string(c.ignored ? "trap '' HUP; " : "") + "exec \"$@\"", "sh", kStrace});
        const RunResult r = d88test::runProgram("/bin/sh", line, run.work.path(), kTracedEnv);
        if (c.ignored) {
            EXPECT_EQ(r.status, 0);
            expectFilesIntact(run, 1, allNames());
            continue;
        }
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allBut({"MUS10"})));
        expectFilesIntact(run, 1, {"DRIVER"});
        for (const std::string& name : allBut({"DRIVER", "MUS10"})) {
            EXPECT_EQ(run.output(name), expectedContent(2, d88test::planFileNamed(name))) << name;
        }
    }
}

// A failing read of the image is said as such, and the file it was for keeps what
// it held; a file cut short by the end of the image is another matter (above).
TEST(Pralk, AReadErrorIsNotAMissingSector) {
    const Bytes image = d88test::buildDisk(standard());
    // The first read of the image finds its disks; the third selects disk 0; the
    // fourth and fifth judge the layout of the tracks the plan reads; later ones
    // serve a cut.
    for (const int when : {1, 4, 5, 6, 7}) {
        SCOPED_TRACE(when);
        ToolRun run;
        d88test::writeFile(run.imagePath, image);
        putOldFiles(run, allNames());
        std::vector<std::string> line = {"-P", run.imagePath};
        const std::vector<std::string> rest = injected("read:error=EIO:when=" + std::to_string(when), {run.imagePath});
        line.insert(line.end(), rest.begin(), rest.end());
        const RunResult r = d88test::runProgram(kStrace, line, run.work.path(), kTracedEnv);
        EXPECT_EQ(r.status, 1);
        const std::string prefix = "pralk: cannot read " + run.imagePath + ": Input/output error";
        if (when == 1) {
            EXPECT_EQ(r.err, prefix + "\n");
            EXPECT_EQ(r.out, "");
            expectFilesIntact(run, 2, allNames());
            continue;
        }
        if (when <= 5) {
            // The layout cannot be judged: said, and every file is still cut.
            EXPECT_EQ(r.err, prefix + "\n");
            EXPECT_EQ(r.out, cuttingLines(allNames()));
            expectFilesIntact(run, 1, allNames());
            continue;
        }
        // One cut met the error: that file alone is not written.
        const std::string head = prefix + "; ";
        const std::string tail = " is not written\n";
        ASSERT_GT(r.err.size(), head.size() + tail.size()) << r.err;
        ASSERT_EQ(r.err.substr(0, head.size()), head);
        ASSERT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        const std::string lost = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
        const std::vector<std::string> names = allNames();
        ASSERT_NE(std::find(names.begin(), names.end(), lost), names.end()) << lost;
        EXPECT_EQ(r.out, cuttingLines(allBut({lost})));
        EXPECT_EQ(run.output(lost), expectedContent(2, d88test::planFileNamed(lost)));
        expectFilesIntact(run, 1, allBut({lost}));
    }
}

// A disk the scan found, whose header then fails to read again when it is
// selected: a failing read is said as such, a file that now ends before the
// header as a file without that disk's header, never as a disk the image lacks.
// Three disks of 80 tracks lie far enough apart that each header read is a read of
// its own: the scan makes four (three headers and the end of the file), and the
// fifth reads disk 1's header again.
TEST(Pralk, AFoundDiskWhoseHeaderNoLongerReadsStopsTheRun) {
    const Bytes image = d88test::buildImage({standard(1), standard(2), standard(3)});
    struct Case {
        const char* fault;
        std::string err;  // after "pralk: "; IMAGE stands for the image's path
    };
    const Case cases[] = {
        {"error=EIO", "cannot read IMAGE: Input/output error\n"},
        {"retval=0", "IMAGE: no complete D88 disk header in the file\n"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"", "--check"}) {
            SCOPED_TRACE(std::string(c.fault) + " " + mode);
            ToolRun run;
            d88test::writeFile(run.imagePath, image);
            std::vector<std::string> args = {"-d", "1", run.imagePath};
            if (*mode != '\0') {
                args.insert(args.begin(), mode);
            }
            std::vector<std::string> line = {"-P", run.imagePath};
            const std::vector<std::string> rest = injected(std::string("read:") + c.fault + ":when=5", args);
            line.insert(line.end(), rest.begin(), rest.end());
            std::string err = c.err;
            err.replace(err.find("IMAGE"), 5, run.imagePath);
            expectRefused(run, d88test::runProgram(kStrace, line, run.work.path(), kTracedEnv), "pralk: " + err);
        }
    }
}

// Two images cut into one folder at the same time: each file ends as one run's
// whole file, and no temporary file is left.
TEST(Pralk, TwoRunsIntoOneFolderLeaveWholeFiles) {
    ToolRun run;
    const std::string second = run.imageDir.file("second.d88");
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard(1)));
    d88test::writeFile(second, d88test::buildDisk(standard(2)));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        RunResult a;
        std::thread other([&] { a = d88test::runProgram(PRALK_EXE, {run.imagePath}, run.work.path(), {"LC_ALL=C"}); });
        const RunResult b = d88test::runProgram(PRALK_EXE, {second}, run.work.path(), {"LC_ALL=C"});
        other.join();
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allNames()));
        for (const Expected& file : kFiles) {
            const Bytes got = run.output(file.name);
            EXPECT_TRUE(got == expectedContent(1, file) || got == expectedContent(2, file)) << file.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Options.

std::string usageAfter(const std::string& line) { return line + "Usage: pralk [d88file]\n"; }

// Every option, in both forms where it has two; --help must list them all.
struct OptionName {
    const char* shortForm;  // "" for a long option alone
    const char* longForm;
};
const OptionName kOptions[] = {
    {"-C", "--directory=DIR"}, {"-d", "--disk=N"},     {"", "--check"}, {"", "--color=WHEN"}, {"-h", "--help"},
    {"-V", "--version"},       {"", "--salvage"},      {"", "--merge"}, {"", "--sync"},       {"", "--json"},
    {"", "--put=OUT"},         {"", "--repair-to=OUT"}};

TEST(PralkOptions, HelpAndVersionAnswerOnStandardOutputAndCutNothing) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"-h"}, true},
        {{"--help"}, true},
        {{"--he"}, true},
        {{"disk.d88", "-h"}, true},
        {{"-V"}, false},
        {{"--version"}, false},
        {{"-C", "x", "-V"}, false},
        {{"-Vh"}, false},
        {{"-hV"}, true},
        {{"-d", "x", "--help"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun run;
        d88test::writeFile(run.work.file("disk.d88"), d88test::buildDisk(standard()));
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(d88test::listDir(run.work.path()), std::vector<std::string>{"disk.d88"});
        if (!c.help) {
            EXPECT_EQ(r.out, "pralk " PRALK_VERSION "\n");
            continue;
        }
        EXPECT_EQ(r.out.rfind("Usage: pralk [OPTION]... IMAGE\n", 0), 0U) << r.out;
        for (const OptionName& o : kOptions) {
            const std::string listed = *o.shortForm != '\0' ? std::string(o.shortForm) + ", " + o.longForm
                                                            : std::string("    ") + o.longForm + " ";
            EXPECT_NE(r.out.find("\n  " + listed), std::string::npos) << o.longForm;
        }
        EXPECT_NE(r.out.find("\n  --  "), std::string::npos);
    }
}

// A wrong option or a missing value: the usage line, the line naming it, and the
// pointer to --help, before anything is opened.
TEST(PralkOptions, AWrongOptionIsNamedAfterTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // One more dump than a run reads (36, one digit or letter each).
    std::vector<std::string> tooMany(37, "a.d88");
    tooMany.insert(tooMany.begin(), "--merge");
    std::vector<std::string> tooManySalvaged = tooMany;
    tooManySalvaged.insert(tooManySalvaged.begin(), "--salvage");
    const std::string twoImages =
        "2 images, but one cut reads one; --merge cuts several dumps of one disk, --check checks a collection";
    const Case cases[] = {
        {tooMany, "37 images: one run reads at most 36"},
        {tooManySalvaged, "37 images: one run reads at most 36"},
        {{"-x", "disk.d88"}, "unknown option '-x'"},
        {{"disk.d88", "--x"}, "unknown option '--x'"},
        {{"disk.d88", "--frobnicate=3"}, "unknown option '--frobnicate'"},
        {{"-x.d88"}, "unknown option '-x'"},
        {{"disk.d88", "-C"}, "option '-C' needs a value"},
        {{"disk.d88", "--directory"}, "option '--directory' needs a value"},
        {{"disk.d88", "-d"}, "option '-d' needs a value"},
        {{"disk.d88", "--disk"}, "option '--disk' needs a value"},
        {{"--version=2"}, "option '--version' takes no value"},
        {{"--di=1", "disk.d88"}, "option '--di' is ambiguous: --directory, --disk"},
        {{"--c", "disk.d88"}, "option '--c' is ambiguous: --check, --color"},
        {{"-C", "out"}, "no IMAGE given (-C took 'out' as its value)"},
        {{"-d", "1", "a.d88", "b.d88"}, twoImages},
        {{"--"}, "no IMAGE given"},
        {{"--", "a.d88", "b.d88"}, twoImages},
        {{"--salvage", "a.d88", "b.d88"}, twoImages},
        {{"--check", "--salvage", "a.d88", "b.d88"},
         "--salvage takes one image, or the dumps of one disk with --merge"},
        // An output's value that is empty or reads as an option is no value:
        // `--put -C DIR` never writes a file named -C.
        {{"--put", "-C", "disk.d88"},
         "option '--put' needs a value, not '-C', which reads as an option (./-C names a file)"},
        {{"--put=", "disk.d88"}, "option '--put' needs a value"},
        {{"--repair-to", "", "disk.d88"}, "option '--repair-to' needs a value"},
        {{"--repair-to=-x", "disk.d88"},
         "option '--repair-to' needs a value, not '-x', which reads as an option (./-x names a file)"},
        {{"--merge", "--repair-to", "--check", "a.d88", "b.d88"},
         "option '--repair-to' needs a value, not '--check', which reads as an option (./--check names a file)"},
        // A combination names only the options given, as they were given.
        {{"--repair-to=out.d88", "-C", "x", "disk.d88"},
         "--repair-to writes the repaired image and cuts no file: it takes no -C"},
        {{"--repair-to=out.d88", "--directory=x", "--salvage", "a.d88", "b.d88"},
         "--repair-to writes the repaired image and cuts no file: it takes no --salvage or --directory"},
        {{"--put=out.d88", "--repair-to=r.d88", "disk.d88"}, "--put takes one image, without --repair-to"},
        {{"--put=out.d88", "--salvage", "--merge", "disk.d88"}, "--put takes one image, without --merge or --salvage"},
        {{"--check", "--put=out.d88", "a.d88", "b.d88"}, "--put takes one image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun run;
        expectRefused(run, run.start(c.args),
                      usageAfter("") + "pralk: " + c.problem + "\nTry 'pralk --help' for more information.\n");
    }
}

// --color takes one of its three words whole: no prefix, no other case, no
// empty word.
TEST(PralkOptions, AColorSettingIsOneOfThreeWholeWords) {
    for (const char* when : {"", "a", "al", "nev", "alwaysx", "Never", "AUTO", " auto"}) {
        SCOPED_TRACE(std::string("\"") + when + "\"");
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        expectRefused(run, run.start({"--check", std::string("--color=") + when, run.imagePath}),
                      std::string("pralk: ") + when + ": not a color setting; use never, always or auto\n");
    }
}

TEST(PralkOptions, ADiskNumberMustNameADiskOfTheImage) {
    struct Case {
        std::vector<std::string> disk;
        std::string err;  // after "pralk: "
    };
    const Case cases[] = {
        {{"-d", "x"}, "x: not a disk number\n"},
        {{"--disk=-1"}, "-1: not a disk number\n"},
        {{"-d", "1x"}, "1x: not a disk number\n"},
        {{"-d", " 1"}, " 1: not a disk number\n"},
        {{"--disk="}, ": not a disk number\n"},
        {{"-d", "99999999999"}, "99999999999: too large a disk number; an image holds at most 64 disks, 0 to 63\n"},
        {{"-d", "0000000000002"}, "0000000000002: not a disk number\n"},
        {{"-d", "3"}, "IMAGE: no disk 3; the image holds disks 0 to 2\n"},
        {{"--disk=999999999"}, "IMAGE: no disk 999999999; the image holds disks 0 to 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.disk));
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildImage({standard(1), standard(2), standard(3)}));
        std::vector<std::string> args = c.disk;
        args.push_back(run.imagePath);
        std::string err = c.err;
        if (err.rfind("IMAGE", 0) == 0) {
            err.replace(0, 5, run.imagePath);
        }
        expectRefused(run, run.start(args), "pralk: " + err);
    }
    // With no disk at all, the message of a bare run.
    ToolRun run;
    d88test::writeFile(run.imagePath, Bytes(100, 0));
    expectRefused(run, run.start({"-d", "1", run.imagePath}),
                  "pralk: " + run.imagePath + ": no complete D88 disk header in the file\n");
}

// Each disk of the image has its own data (seed k + 1 on disk k), and disk 1 lacks
// track 20, so a file that comes out right came from the disk asked for.
TEST(PralkOptions, CutsTheDiskThatDiskNames) {
    Disk second = standard(2);
    second.tracks.erase(20);
    const Bytes image = d88test::buildImage({standard(1), second, standard(3)});
    struct Case {
        std::vector<std::string> disk;
        int seed;
    };
    const Case cases[] = {
        {{"-d", "0"}, 1}, {{"-d2"}, 3}, {{"--disk=1"}, 2}, {{"--disk", "2"}, 3}, {{"-d", "002"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.disk));
        ToolRun run;
        d88test::writeFile(run.imagePath, image);
        std::vector<std::string> args = {run.imagePath};
        args.insert(args.end(), c.disk.begin(), c.disk.end());
        const RunResult r = run.start(args);
        std::vector<std::string> names = allNames();
        if (c.seed == 2) {
            names.erase(std::find(names.begin(), names.end(), "MUS00"));
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(names));
        EXPECT_EQ(r.err, c.seed == 2 ? noTrackLine("MUS00", 2048) : "");
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(names));
        expectFilesIntact(run, c.seed, names);
    }
}

// The image path is taken from where pralk was started; only the files go to DIR.
TEST(PralkOptions, DirectoryReceivesTheFiles) {
    struct Case {
        std::vector<std::string> args;
        std::string dir;  // where the files land, under the folder pralk runs in
        int seed;
    };
    const Case cases[] = {
        {{"-C", "out", "img/disk.d88"}, "out", 1},
        {{"img/disk.d88", "--directory=out"}, "out", 1},
        {{"--directory", "out/sub", "./img/disk.d88"}, "out/sub", 1},
        {{"-C", "out/sub/..", "-d", "1", "img/disk.d88"}, "out", 2},
        {{"-Cimg", "img/disk.d88"}, "img", 1},
        {{"-C", ".", "img/disk.d88"}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun run;
        fs::create_directories(run.work.path() / "out" / "sub");
        fs::create_directory(run.work.path() / "img");
        d88test::writeFile(run.work.file("img/disk.d88"), d88test::buildImage({standard(1), standard(2)}));
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(allNames()));
        EXPECT_EQ(r.err, "");
        const fs::path target = run.work.path() / c.dir;
        std::vector<std::string> want = allNames();
        for (const char* extra : {"out", "img", "disk.d88", "sub"}) {
            if (fs::exists(target / extra)) {
                want.emplace_back(extra);
            }
        }
        EXPECT_EQ(d88test::listDir(target), sorted(want));
        for (const std::string& name : allNames()) {
            EXPECT_EQ(d88test::readFile((target / name).string()),
                      expectedContent(c.seed, d88test::planFileNamed(name)))
                << name;
        }
    }
    // With an absolute DIR the files land there and nowhere else.
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    const d88test::TempDir dir;
    EXPECT_EQ(run.start({"-C", dir.path().string(), run.imagePath}).status, 0);
    EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
    EXPECT_EQ(d88test::listDir(dir.path()), sorted(allNames()));
}

// strace, where it is installed, makes failures that root cannot meet otherwise.
std::string straceProgram() {
    for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return {};
}

// A DIR that cannot take the files stops the run before the first cut: one line,
// status 1, nothing written anywhere.
TEST(PralkOptions, AnUnusableDirectoryStopsTheRunBeforeAnyCut) {
    struct Case {
        std::string dir;
        std::string reason;
    };
    const Case cases[] = {
        {"absent", "No such file or directory"},
        {"a-file", "Not a directory"},
        {"a-file/sub", "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        d88test::writeFile(run.work.file("a-file"), Bytes(3, 1));
        const RunResult r = run.start({"-C", c.dir, run.imagePath});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pralk: cannot write into directory " + c.dir + ": " + c.reason + "\n");
        EXPECT_EQ(d88test::listDir(run.work.path()), std::vector<std::string>{"a-file"});
    }
    // The image is checked first: a bad image and a bad DIR give the open failure.
    ToolRun bad;
    expectRefused(bad, bad.start({"-C", "absent", bad.imageDir.file("absent.d88")}, {"LC_ALL=C.UTF-8"}),
                  "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
                  "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n"
                  "pralk: cannot open " +
                      bad.imageDir.file("absent.d88") + ": No such file or directory\n");

    // A folder that may be read and entered but not written, for the cut and the
    // check alike.
    for (const char* mode : {"", "--check"}) {
        SCOPED_TRACE(std::string("read-only folder ") + mode);
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        fs::create_directory(run.work.path() / "out");
        fs::permissions(run.work.path() / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
        std::vector<std::string> args = {"-C", "out", run.imagePath};
        if (*mode != '\0') {
            args.insert(args.begin(), mode);
        }
        std::vector<std::string> line = asNobody(run, args);
        if (geteuid() != 0) {
            line.erase(line.begin(), line.end() - static_cast<std::ptrdiff_t>(args.size()) - 1);
        }
        const std::string program = line.front();
        line.erase(line.begin());
        const RunResult r = d88test::runProgram(program, line, run.work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pralk: cannot write into directory out: Permission denied\n");
        EXPECT_TRUE(d88test::listDir(run.work.path() / "out").empty());
    }

    // A folder that exists but takes no files (root may write anywhere, so the
    // refusal is injected into the check). LeakSanitizer cannot run under ptrace.
    const std::string strace = straceProgram();
    if (strace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    ToolRun locked;
    d88test::writeFile(locked.imagePath, d88test::buildDisk(standard()));
    fs::create_directory(locked.work.path() / "out");
    const RunResult r = d88test::runProgram(
        strace,
        {"-o", "/dev/null", "-e", "trace=access,faccessat,faccessat2", "-e",
         "inject=access,faccessat,faccessat2:error=EACCES", PRALK_EXE, "-C", "out", locked.imagePath},
        locked.work.path(), {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pralk: cannot write into directory out: Permission denied\n");
    EXPECT_TRUE(d88test::listDir(locked.work.path() / "out").empty());
}

// "--" ends the options, so that an image named like one can be cut.
// --repair-to merges of itself: one image is a set of one dump, several are
// dumps of one disk, each written as --merge --repair-to writes it.
TEST(PralkOptions, RepairToImpliesMerge) {
    ToolRun run;
    Disk damaged = standard();
    dropSector(damaged, 3, 5);
    const std::string second = run.imageDir.file("second.d88");
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    d88test::writeFile(second, d88test::buildDisk(damaged));
    const std::vector<std::vector<std::string>> sets = {{run.imagePath}, {second, run.imagePath}};
    for (const auto& set : sets) {
        SCOPED_TRACE(testing::PrintToString(set));
        std::vector<std::string> implied = {"--repair-to=implied.d88"};
        implied.insert(implied.end(), set.begin(), set.end());
        std::vector<std::string> merged = {"--merge", "--repair-to=merged.d88"};
        merged.insert(merged.end(), set.begin(), set.end());
        const RunResult a = run.start(implied);
        const RunResult b = run.start(merged);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(a.out, "writing ... implied.d88\n");
        std::string err = b.err;
        for (std::size_t at = err.find("merged.d88"); at != std::string::npos; at = err.find("merged.d88", at)) {
            err.replace(at, 10, "implied.d88");
        }
        EXPECT_EQ(a.err, err);
        EXPECT_EQ(run.output("implied.d88"), run.output("merged.d88"));
    }
    // One sound image rewritten alone is the same file.
    run.start({"--repair-to=alone.d88", run.imagePath});
    EXPECT_EQ(run.output("alone.d88"), d88test::readFile(run.imagePath));
}

// OUT "-" is standard output: to a pipe, the image is the one a named OUT gets,
// the progress lines go to standard error, and no file named - is made; to a
// terminal it is refused in one line, before anything is read.
TEST(PralkOptions, AnImageToStandardOutput) {
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    ASSERT_EQ(run.start({run.imagePath}).status, 0);
    Bytes prog = run.output("PROG");
    prog[10] ^= 0xFF;
    d88test::writeFile(run.work.file("PROG"), prog);
    ASSERT_EQ(run.start({"--put=named.d88", run.imagePath}).status, 0);
    ASSERT_EQ(run.start({"--repair-to=repaired.d88", run.imagePath}).status, 0);
    const std::vector<std::string> before = d88test::listDir(run.work.path());
    struct Case {
        std::string option;
        std::string named;  // the file the same run with a name writes
        std::string err;    // standard error, up to the account
    };
    const Case cases[] = {
        {"--put=-", "named.d88", "putting ... PROG\n"},
        {"--repair-to=-", "repaired.d88", "writing ... standard output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A pipe: what pralk writes goes through cat; its status is kept in a file.
        const RunResult piped = d88test::runProgram(
            "/bin/sh", {"-c", R"({ "$0" "$1" "$2"; echo $? > status; } | cat)", PRALK_EXE, c.option, run.imagePath},
            run.work.path(), {"LC_ALL=C"});
        EXPECT_EQ(piped.status, 0);
        const Bytes status = d88test::readFile(run.work.file("status"));
        EXPECT_EQ(std::string(status.begin(), status.end()), "0\n");
        fs::remove(run.work.path() / "status");
        EXPECT_EQ(piped.err.substr(0, c.err.size()), c.err);
        const Bytes image(piped.out.begin(), piped.out.end());
        EXPECT_TRUE(image == run.output(c.named)) << piped.out.size() << " bytes";
        EXPECT_EQ(d88test::listDir(run.work.path()), before);

        const RunResult terminal =
            d88test::runInTerminal(PRALK_EXE, {c.option, run.imagePath}, run.work.path(), {"LC_ALL=C"});
        EXPECT_EQ(terminal.status, 1);
        EXPECT_EQ(terminal.out,
                  "pralk: not writing a disk image to a terminal; redirect standard output to a file or a pipe\r\n");
        EXPECT_EQ(d88test::listDir(run.work.path()), before);
    }
    // A check writes no image: on a terminal it says what the put would do.
    const RunResult check =
        d88test::runInTerminal(PRALK_EXE, {"--check", "--put=-", run.imagePath}, run.work.path(), {"LC_ALL=C"});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("PROG: would change 1 of its"), std::string::npos) << check.out;
    // Standard output redirected into the image itself is refused, the image untouched.
    const Bytes original = d88test::readFile(run.imagePath);
    const RunResult into = d88test::runProgram(
        "/bin/sh", {"-c", R"("$0" --put=- "$1" >> "$1")", PRALK_EXE, run.imagePath}, run.work.path(), {"LC_ALL=C"});
    EXPECT_EQ(into.status, 1);
    EXPECT_EQ(into.err, "pralk: not replacing standard output: it is the image " + run.imagePath + "\n");
    EXPECT_TRUE(d88test::readFile(run.imagePath) == original);
}

TEST(PralkOptions, AnImageNamedLikeAnOptionFollowsDoubleDash) {
    const std::vector<std::vector<std::string>> lines = {
        {"--", "-x.d88"}, {"./-x.d88"}, {"-C", "out", "--", "-x.d88"}, {"--", "--help"}};
    for (const auto& args : lines) {
        SCOPED_TRACE(testing::PrintToString(args));
        ToolRun run;
        const std::string image = args.back() == "--help" ? "--help" : "-x.d88";
        d88test::writeFile(run.work.file(image), d88test::buildDisk(standard()));
        fs::create_directory(run.work.path() / "out");
        const RunResult r = run.start(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(allNames()));
        EXPECT_EQ(r.err, "");
        const fs::path target = args[0] == "-C" ? run.work.path() / "out" : run.work.path();
        for (const std::string& name : allNames()) {
            EXPECT_EQ(d88test::readFile((target / name).string()), expectedContent(1, d88test::planFileNamed(name)))
                << name;
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// What the run is given: files that are no D88 image, streams, folders it may
// not write, files already in the folder.

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (std::uint8_t& byte : out) {
        byte = static_cast<std::uint8_t>(random());
    }
    return out;
}

void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void appendLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A zip archive holding one stored text file, as `zip -0` makes it (the CRC is
// not checked by anything here, so it is left 0).
Bytes zipArchive() {
    std::string content;
    for (int i = 0; i < 40; ++i) {
        content += "line " + std::to_string(i) + " of a text file kept in a zip archive\n";
    }
    const std::string name = "notes.txt";
    Bytes zip;
    append(zip, "PK\x03\x04");
    appendLe(zip, 10, 2);  // version needed
    appendLe(zip, 0, 2);   // flags
    appendLe(zip, 0, 2);   // stored
    appendLe(zip, 0, 4);   // time, date
    appendLe(zip, 0, 4);   // CRC
    appendLe(zip, static_cast<std::uint32_t>(content.size()), 4);
    appendLe(zip, static_cast<std::uint32_t>(content.size()), 4);
    appendLe(zip, static_cast<std::uint32_t>(name.size()), 2);
    appendLe(zip, 0, 2);
    append(zip, name);
    append(zip, content);
    const auto central = static_cast<std::uint32_t>(zip.size());
    append(zip, "PK\x01\x02");
    appendLe(zip, 20, 2);
    appendLe(zip, 10, 2);
    appendLe(zip, 0, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, static_cast<std::uint32_t>(content.size()), 4);
    appendLe(zip, static_cast<std::uint32_t>(content.size()), 4);
    appendLe(zip, static_cast<std::uint32_t>(name.size()), 2);
    appendLe(zip, 0, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, 0, 4);
    append(zip, name);
    const auto centralSize = static_cast<std::uint32_t>(zip.size()) - central;
    append(zip, "PK\x05\x06");
    appendLe(zip, 0, 4);
    appendLe(zip, 1, 2);
    appendLe(zip, 1, 2);
    appendLe(zip, centralSize, 4);
    appendLe(zip, central, 4);
    appendLe(zip, 0, 2);
    return zip;
}

// The 64-byte header of a 64-bit x86 ELF executable with one program header,
// then that header, then code bytes, as a small static program would start.
Bytes elfExecutable() {
    Bytes elf;
    append(elf,
           "\x7F"
           "ELF");
    elf.insert(elf.end(), {2, 1, 1, 0});
    appendLe(elf, 0, 4);
    appendLe(elf, 0, 4);
    appendLe(elf, 2, 2);     // ET_EXEC
    appendLe(elf, 0x3E, 2);  // x86-64
    appendLe(elf, 1, 4);
    appendLe(elf, 0x401000, 4);  // entry
    appendLe(elf, 0, 4);
    appendLe(elf, 64, 4);  // program headers
    appendLe(elf, 0, 4);
    appendLe(elf, 0, 8);  // section headers
    appendLe(elf, 0, 4);
    appendLe(elf, 64, 2);
    appendLe(elf, 56, 2);
    appendLe(elf, 1, 2);
    appendLe(elf, 64, 2);
    appendLe(elf, 0, 2);
    appendLe(elf, 0, 2);
    appendLe(elf, 1, 4);  // PT_LOAD
    appendLe(elf, 5, 4);  // r-x
    appendLe(elf, 0, 8);
    appendLe(elf, 0x400000, 8);
    appendLe(elf, 0x400000, 8);
    appendLe(elf, 0x2000, 8);
    appendLe(elf, 0x2000, 8);
    appendLe(elf, 0x1000, 8);
    while (elf.size() < 0x2000) {
        elf.insert(elf.end(), {0x48, 0x31, 0xC0, 0xB0, 0x3C, 0x0F, 0x05, 0x90});  // xor rax,rax; mov al,60; syscall
    }
    return elf;
}

const std::vector<std::string> kNotD88Reasons = {
    "its disk size is smaller than a disk header",
    "its track table points into the disk header",
    "its track table points outside the disk",
    "none of the tracks its table names is in the file",
};

// "pralk: NAME: not a D88 image (REASON)" and nothing else: status 1, no output,
// no file. Returns the reason.
std::string expectNotD88(const ToolRun& run, const RunResult& r, const std::string& name) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
    const std::string head = "pralk: " + name + ": not a D88 image (";
    const std::string tail = ")\n";
    if (r.err.size() < head.size() + tail.size() || r.err.compare(0, head.size(), head) != 0 ||
        r.err.compare(r.err.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << r.err;
        return {};
    }
    std::string reason = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
    EXPECT_NE(std::find(kNotD88Reasons.begin(), kNotD88Reasons.end(), reason), kNotD88Reasons.end()) << reason;
    return reason;
}

// Files of other kinds, of 688 bytes or more, once cut nothing and ended with
// status 0 without a word. The cut and the check refuse them alike.
TEST(PralkInputs, AFileThatIsNoD88ImageIsRefused) {
    std::string text;
    while (text.size() < 3000) {
        text += "This is a plain text file, not a disk image.\n";
    }
    const auto textBytes = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    const auto emptyDiskWithEntry = [](std::int32_t entry) {
        Bytes image = d88test::buildDisk(Disk{});
        d88test::putLe32(image, d88test::trackTableEntry(5), entry);
        return image;
    };
    Bytes smallSize = d88test::buildDisk(standard());
    d88test::putLe32(smallSize, d88test::kDiskSizeField, 0x100);
    struct Case {
        const char* what;
        Bytes image;
        std::string reason;  // empty: any of the reasons
    };
    const Case cases[] = {
        {"688 random bytes", randomBytes(688, 1), {}},
        {"4 KiB of random bytes", randomBytes(4096, 2), {}},
        {"1 MB of random bytes", randomBytes(1000003, 3), {}},
        {"a zip archive", zipArchive(), {}},
        {"an ELF executable", elfExecutable(), {}},
        {"the pralk program itself", d88test::readFile(PRALK_EXE), {}},
        {"a text file", textBytes(text), "its track table points outside the disk"},
        {"a file of spaces", Bytes(1000, ' '), "none of the tracks its table names is in the file"},
        {"a disk size below a header", smallSize, "its disk size is smaller than a disk header"},
        {"a track inside the header", emptyDiskWithEntry(0x100), "its track table points into the disk header"},
        {"a track past the disk", emptyDiskWithEntry(0x7FFFFFF0), "its track table points outside the disk"},
        {"a negative track entry", emptyDiskWithEntry(-0x2B0), "its track table points outside the disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.image.size(), d88test::kHeaderBytes);
        ToolRun run;
        d88test::writeFile(run.imagePath, c.image);
        const std::string reason = expectNotD88(run, run.start({run.imagePath}), run.imagePath);
        if (!c.reason.empty()) {
            EXPECT_EQ(reason, c.reason);
        }
        const RunResult check = run.start({"--check", run.imagePath});
        EXPECT_EQ(expectNotD88(run, check, run.imagePath), reason);
        // --salvage writes a file from any byte of it, and finds none either.
        EXPECT_EQ(expectNotD88(run, run.start({"--salvage", run.imagePath}), run.imagePath), reason);
        EXPECT_EQ(d88test::readFile(run.imagePath), c.image);
    }
}

// An image from which any file can be cut is a damaged D88 image, never another
// kind of file, whatever stray entry its track table holds; nor is a blank disk,
// or a disk of another program, another kind of file.
TEST(PralkInputs, ADamagedOrBlankD88ImageIsNotRefused) {
    struct Case {
        const char* what;
        Disk disk;
        std::int32_t strayEntry;  // for track 100; 0: none
        std::vector<std::string> cut;
    };
    Disk onlyMus10;
    onlyMus10.tracks[26] = d88test::standardDisk(27, 1).tracks[26];
    Disk otherProgram = d88test::standardDisk(1, 1);
    const Case cases[] = {
        {"a stray entry past the disk", standard(), 0x7FFFFFF0, allNames()},
        {"a stray entry inside the header", standard(), 0x10, allNames()},
        {"a negative stray entry", standard(), -5, allNames()},
        {"one file left and a stray entry", onlyMus10, 0x7FFFFFF0, {"MUS10"}},
        {"a blank disk", Disk{}, 0, {}},
        {"a disk with track 0 only", otherProgram, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = d88test::buildDisk(c.disk);
        if (c.strayEntry != 0) {
            d88test::putLe32(image, d88test::trackTableEntry(100), c.strayEntry);
        }
        ToolRun run;
        const RunResult r = run.cut(image);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(c.cut));
        // Every file skipped is said; so is a cut that writes none.
        std::string err;
        for (const std::string& name : allNames()) {
            err += std::find(c.cut.begin(), c.cut.end(), name) == c.cut.end() ? noTrackLine(name) : "";
        }
        if (c.cut.empty()) {
            err += "pralk: " + run.imagePath + ": no file written" +
                   (c.disk.tracks.empty() ? ": the disk lists no track, as an unformatted disk" : "") + "\n";
        }
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(d88test::listDir(run.work.path()), sorted(c.cut));
        expectFilesIntact(run, 1, c.cut);
        const RunResult check = run.start({"--check", run.imagePath});
        EXPECT_EQ(check.status, c.cut.size() == kFiles.size() ? 0 : 1);
        EXPECT_EQ(check.err, "");
        EXPECT_NE(check.out, "");
    }
}

// A file the cut skips leaves whatever already has its name; the skip's line says
// so, and the run changes nothing else.
TEST(PralkInputs, AFileLeftFromAnotherImageIsNamed) {
    Bytes image = d88test::buildDisk(standard());
    d88test::putLe32(image, d88test::trackTableEntry(20), 0);  // MUS00's first track
    d88test::putLe32(image, d88test::trackTableEntry(1), 0);   // DRIVER's
    ToolRun run;
    d88test::writeFile(run.imagePath, image);
    putOldFiles(run, {"MUS00", "PROG"});
    fs::create_directory(run.work.path() / "DRIVER");
    const RunResult r = run.start({run.imagePath});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cuttingLines(allBut({"DRIVER", "MUS00"})));
    // Nothing of DRIVER is on this disk, so the one here is from elsewhere, say
    // another disk of the image; a salvage of this disk may have made MUS00.
    const std::string driverLine =
        "pralk: DRIVER: not written: its first sector, track 1 sector 1, is missing: the "
        "disk has no track 1; the DRIVER already here is left as it was and is not from "
        "this disk\n";
    const std::string mus00Line =
        "pralk: MUS00: not written: its first sector, track 20 sector 1, is missing: the "
        "disk has no track 20; --salvage recovers 2048 of its 6144 bytes; the MUS00 "
        "already here is left as it was\n";
    EXPECT_EQ(r.err, driverLine + mus00Line);
    EXPECT_EQ(d88test::listDir(run.work.path()), sorted(allNames()));
    EXPECT_TRUE(fs::is_empty(run.work.path() / "DRIVER"));
    EXPECT_EQ(run.output("MUS00"), expectedContent(2, d88test::planFileNamed("MUS00")));
    expectFilesIntact(run, 1, allBut({"DRIVER", "MUS00"}));

    // The warning keeps its place among the cutting lines.
    const RunResult both = run.start({run.imagePath}, {"LC_ALL=C"}, {}, true);
    EXPECT_EQ(both.out, driverLine + cuttingLines({"PROG", "PCMDAT"}) + mus00Line +
                            cuttingLines(allBut({"DRIVER", "PROG", "PCMDAT", "MUS00"})));
}

// Without -C the current folder is the output: one that takes no files stops the
// run before the first cut, as -C does. The check writes nothing and needs no
// such folder.
TEST(PralkInputs, ACurrentFolderThatTakesNoFilesStopsTheRun) {
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    fs::permissions(run.imageDir.path(), fs::perms::all);
    fs::permissions(run.work.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> line = asNobodyLine({PRALK_EXE, run.imagePath});
    const std::string program = line.front();
    line.erase(line.begin());
    const RunResult r = d88test::runProgram(program, line, run.work.path(), {"LC_ALL=C"});
    expectRefused(run, r, "pralk: cannot write into the current directory: Permission denied\n");

    line.insert(line.end() - 1, "--check");
    const RunResult check = d88test::runProgram(program, line, run.work.path(), {"LC_ALL=C"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out.rfind("DRIVER  4096  complete\n", 0), 0U) << check.out;
}

// The line that has always said so comes first; the second says why, as d88info does.
TEST(PralkInputs, AnImageThatCannotBeOpenedSaysWhy) {
    // UTF-8 in the C locale the runs have.
    const std::string sjisFirst =
        "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
        "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";
    ToolRun run;
    d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
    fs::permissions(run.imageDir.path(), fs::perms::all);
    fs::permissions(run.work.path(), fs::perms::all);
    fs::permissions(run.imagePath, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> line = asNobodyLine({PRALK_EXE, run.imagePath});
    const std::string program = line.front();
    line.erase(line.begin());
    expectRefused(run, d88test::runProgram(program, line, run.work.path(), {"LC_ALL=C"}),
                  sjisFirst + "pralk: cannot open " + run.imagePath + ": Permission denied\n");
    const std::string inFile = run.imagePath + "/disk.d88";
    expectRefused(run, run.start({inFile}), sjisFirst + "pralk: cannot open " + inFile + ": Not a directory\n");
}

// A stream is taken in whole, then cut or checked as the file would be; nothing
// is left in TMPDIR, and the image is never written.
TEST(PralkInputs, AStreamIsCutAsTheFileWouldBe) {
    const Bytes image = d88test::buildDisk(standard());
    struct Case {
        const char* what;
        std::string shell;  // "$1" the image, "$2" pralk, "$3" an option before the image
    };
    const Case cases[] = {
        {"a pipe into -", R"(/bin/cat "$1" | "$2" $3 -)"},
        {"a pipe into /dev/stdin", R"(/bin/cat "$1" | "$2" $3 /dev/stdin)"},
        {"a file into -", R"("$2" $3 - < "$1")"},
        {"a process substitution", R"("$2" $3 <(/bin/cat "$1"))"},
        {"a named pipe", R"(/bin/rm -f fifo; /usr/bin/mkfifo fifo && { /bin/cat "$1" > fifo & "$2" $3 fifo; })"},
    };
    const d88test::TempDir tmp;
    const std::vector<std::string> env = {"LC_ALL=C", "TMPDIR=" + tmp.path().string()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run;
        d88test::writeFile(run.imagePath, image);
        const RunResult r =
            d88test::runProgram("/bin/bash", {"-c", c.shell, "sh", run.imagePath, PRALK_EXE, ""}, run.work.path(), env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, cuttingLines(allNames()));
        EXPECT_EQ(r.err, "");
        expectFilesIntact(run, 1, allNames());
        EXPECT_TRUE(d88test::listDir(tmp.path()).empty());
        EXPECT_EQ(d88test::readFile(run.imagePath), image);

        const RunResult check = d88test::runProgram(
            "/bin/bash", {"-c", c.shell, "sh", run.imagePath, PRALK_EXE, "--check"}, run.work.path(), env);
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.err, "");
        EXPECT_EQ(check.out, run.start({"--check", run.imagePath}).out);
    }
    // An empty TMPDIR names no folder: the stream is kept in /tmp.
    ToolRun run;
    d88test::writeFile(run.imagePath, image);
    const RunResult r = d88test::runProgram("/bin/bash", {"-c", cases[0].shell, "sh", run.imagePath, PRALK_EXE, ""},
                                            run.work.path(), {"LC_ALL=C", "TMPDIR="});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expectFilesIntact(run, 1, allNames());
}

// What goes wrong with a stream is said as for a file, naming it as given.
TEST(PralkInputs, AStreamThatIsNoImageIsRefused) {
    const d88test::TempDir tmp;
    const std::string shown = "pralk: standard input: ";
    struct Case {
        const char* what;
        std::string shell;  // "$1" pralk
        std::string tmpdir;
        std::string err;
    };
    const Case cases[] = {
        {"an empty pipe", R"(: | "$1" -)", tmp.path().string(), shown + "no complete D88 disk header in the file\n"},
        {"text", R"sh(echo "$(/usr/bin/seq 1000)" | "$1" -)sh", tmp.path().string(),
         shown + "not a D88 image (its track table points outside the disk)\n"},
        {"more than 128 MiB", R"(/usr/bin/head -c 134217729 /dev/zero | "$1" -)", tmp.path().string(),
         shown + "more than 128 MiB; no D88 image is that large\n"},
        {"no TMPDIR to keep it in", R"(/bin/cat "$2" | "$1" -)", tmp.file("absent"),
         "pralk: cannot read standard input into a temporary file: No such file or directory\n"},
        {"a disk the stream lacks", R"(/bin/cat "$2" | "$1" -d 3 -)", tmp.path().string(),
         shown + "no disk 3; the image holds only disk 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run;
        d88test::writeFile(run.imagePath, d88test::buildDisk(standard()));
        const RunResult r = d88test::runProgram("/bin/bash", {"-c", c.shell, "sh", PRALK_EXE, run.imagePath},
                                                run.work.path(), {"LC_ALL=C", "TMPDIR=" + c.tmpdir});
        expectRefused(run, r, c.err);
        EXPECT_TRUE(d88test::listDir(tmp.path()).empty());
    }
}

// The image that comes in on standard input from a file is still never replaced.
TEST(PralkInputs, AnImageOnStandardInputIsNeverReplaced) {
    ToolRun run;
    const Bytes image = d88test::buildDisk(standard());
    d88test::writeFile(run.work.file("PROG"), image);
    const RunResult r =
        d88test::runProgram("/bin/sh", {"-c", R"("$1" - < PROG)", "sh", PRALK_EXE}, run.work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cuttingLines(allNames()));
    EXPECT_EQ(r.err, "pralk: not replacing PROG: it is the image being cut\n");
    EXPECT_EQ(run.output("PROG"), image);
    expectFilesIntact(run, 1, allBut({"PROG"}));
}

}  // namespace
