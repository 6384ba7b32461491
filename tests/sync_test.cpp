// SPDX-License-Identifier: MIT
// pralk --sync under strace: each file is flushed (fsync) before its rename and
// the folder once after the last rename; a flush that fails with EIO fails that
// file (its name keeps what it held, no temporary file stays, a line says so,
// status 1) and is not tried again; a folder that cannot be flushed fails the run.
// Without --sync nothing is flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/old_and_new_cuts.h"
#include "tests/sanitized.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::RunResult;

constexpr const char* kStrace = "/usr/bin/strace";
const std::vector<std::string>& kNames = d88test::kOutputNames;
const std::string& kNewName = d88test::kNewOutputName;

bool sanitized() { return d88test::kSanitizedBuild; }

// How the run is asked for: one image in the folder, one image with -C, a merge
// of two dumps in the folder.
enum class Form { InTheFolder, WithDirectoryOption, Merge };

const char* nameOf(Form form) {
    switch (form) {
        case Form::InTheFolder:
            return "in the folder";
        case Form::WithDirectoryOption:
            return "with -C";
        case Form::Merge:
            return "a merge in the folder";
    }
    return "";
}

constexpr Form kForms[] = {Form::InTheFolder, Form::WithDirectoryOption, Form::Merge};

struct Fixture : d88test::OldAndNewCuts {
    d88test::TempDir dir;
    std::string imagePath = dir.file("disk.d88");
    std::string secondDump = dir.file("again.d88");

    Fixture() {
        const Bytes image = d88test::buildDisk(d88test::standardDisk(40, 1));
        d88test::writeFile(imagePath, image);
        d88test::writeFile(secondDump, image);
        cutBoth(PRALK_EXE, imagePath);
    }

    // strace with `straceArgs` running pralk with `pralkArgs` on the fixture's
    // image (both dumps for a merge) into `work`.
    RunResult run(const d88test::TempDir& work, Form form, std::vector<std::string> straceArgs,
                  const std::vector<std::string>& pralkArgs) const {
        straceArgs.emplace_back(PRALK_EXE);
        straceArgs.insert(straceArgs.end(), pralkArgs.begin(), pralkArgs.end());
        if (form == Form::WithDirectoryOption) {
            straceArgs.insert(straceArgs.end(), {"-C", work.path().string()});
        }
        if (form == Form::Merge) {
            straceArgs.insert(straceArgs.end(), {"--merge", imagePath, secondDump});
        } else {
            straceArgs.push_back(imagePath);
        }
        const fs::path cwd = form == Form::WithDirectoryOption ? dir.path() : work.path();
        return d88test::runProgram(kStrace, straceArgs, cwd, {"LC_ALL=C"});
    }
};

std::string cutLines() {
    std::string out;
    for (const std::string& name : kNames) {
        out += "cutting ... " + name + "\n";
    }
    return out;
}

std::vector<std::string> sortedNames() {
    std::vector<std::string> names = kNames;
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A traced call that returned 0 (strace pads before the " = ").
bool returnedZero(const std::string& line) { return line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0; }

// The path of NAME's temporary files in FOLDER, up to their six letters or digits.
std::string temporaryPrefix(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".pralk-";
}

// The fsync calls of a trace made with -y, each as the descriptor's path.
std::vector<std::string> fsyncTargets(const std::vector<std::string>& trace) {
    std::vector<std::string> targets;
    for (const std::string& line : trace) {
        if (startsWith(line, "fsync(") || startsWith(line, "fdatasync(")) {
            const std::size_t open = line.find('<');
            const std::size_t close = line.find(">)");
            targets.push_back(open != std::string::npos && close != std::string::npos
                                  ? line.substr(open + 1, close - open - 1)
                                  : line);
        }
    }
    return targets;
}

TEST(Sync, EachFileIsFlushedBeforeItsRenameAndTheFolderAfterTheLast) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    for (const Form form : kForms) {
        SCOPED_TRACE(nameOf(form));
        const d88test::TempDir work;
        fixture.fillWithOldFiles(work);
        const std::string tracePath = fixture.dir.file("sync.trace");
        const RunResult r = fixture.run(
            work, form, {"-qq", "-y", "-e", "trace=openat,fsync,fdatasync,close,rename", "-o", tracePath}, {"--sync"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, cutLines());
        EXPECT_EQ(d88test::listDir(work.path()), sortedNames());
        const std::vector<std::string> trace = readLines(tracePath);
        // For each name in turn: its temporary file flushed, closed, then renamed
        // over the name; after the last rename, the folder flushed once.
        const std::string folder = fs::canonical(work.path()).string();
        std::size_t at = 0;
        for (const std::string& name : kNames) {
            SCOPED_TRACE(name);
            const std::string temporary = temporaryPrefix(folder, name);
            while (at < trace.size() &&
                   !(startsWith(trace[at], "fsync(") && trace[at].find(temporary) != std::string::npos)) {
                EXPECT_FALSE(startsWith(trace[at], "rename(\"" + name + ".pralk-")) << "renamed before its fsync";
                ++at;
            }
            ASSERT_LT(at, trace.size()) << "no fsync of " << name << "'s temporary file";
            EXPECT_TRUE(returnedZero(trace[at])) << trace[at];
            ++at;
            ASSERT_LT(at + 1, trace.size());
            EXPECT_TRUE(startsWith(trace[at], "close(") && trace[at].find(temporary) != std::string::npos) << trace[at];
            EXPECT_TRUE(startsWith(trace[at + 1], "rename(\"" + name + ".pralk-") &&
                        trace[at + 1].find(", \"" + name + "\")") != std::string::npos && returnedZero(trace[at + 1]))
                << trace[at + 1];
            at += 2;
        }
        std::vector<std::string> rest(trace.begin() + static_cast<std::ptrdiff_t>(at), trace.end());
        EXPECT_EQ(fsyncTargets(rest), std::vector<std::string>{folder});
        EXPECT_EQ(fsyncTargets(trace).size(), kNames.size() + 1);
        for (const std::string& line : rest) {
            EXPECT_FALSE(startsWith(line, "rename(")) << line;
        }

        // Without --sync the same run flushes nothing.
        const d88test::TempDir plain;
        fixture.fillWithOldFiles(plain);
        const RunResult p =
            fixture.run(plain, form, {"-qq", "-y", "-e", "trace=fsync,fdatasync,sync,syncfs", "-o", tracePath}, {});
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(readLines(tracePath), std::vector<std::string>{});
        fs::remove(tracePath);
    }
}

TEST(Sync, AFailingFlushFailsThatFileAndIsNotTriedAgain) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    // The first file, one between, and the last, whose name is new.
    for (const std::size_t failing : {std::size_t{0}, std::size_t{2}, kNames.size() - 1}) {
        for (const Form form : kForms) {
            const std::string& name = kNames[failing];
            SCOPED_TRACE(name + ", " + nameOf(form));
            const d88test::TempDir work;
            fixture.fillWithOldFiles(work);
            const std::string tracePath = fixture.dir.file("fail.trace");
            const RunResult r =
                fixture.run(work, form,
                            {"-qq", "-y", "-e", "trace=fsync,fdatasync,rename", "-e",
                             "inject=fsync:error=EIO:when=" + std::to_string(failing + 1), "-o", tracePath},
                            {"--sync"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, cutLines());
            EXPECT_EQ(r.err, "pralk: cannot sync " + name + ": Input/output error\n");
            // No temporary file stays; the failed name holds what it held (none, for the new one).
            std::vector<std::string> expected;
            for (const std::string& n : sortedNames()) {
                if (n != name || name != kNewName) {
                    expected.push_back(n);
                }
            }
            EXPECT_EQ(d88test::listDir(work.path()), expected);
            for (const std::string& n : kNames) {
                if (n == name) {
                    if (n != kNewName) {
                        EXPECT_EQ(d88test::readFile(work.file(n)), fixture.oldFiles.at(n)) << n;
                    }
                } else {
                    EXPECT_EQ(d88test::readFile(work.file(n)), fixture.newFiles.at(n)) << n;
                }
            }
            // One fsync for each file, the failed one too, then the folder's: nothing
            // flushed twice, the failed temporary file never renamed.
            const std::vector<std::string> trace = readLines(tracePath);
            const std::vector<std::string> targets = fsyncTargets(trace);
            ASSERT_EQ(targets.size(), kNames.size() + 1);
            const std::string folder = fs::canonical(work.path()).string();
            for (std::size_t k = 0; k < kNames.size(); ++k) {
                EXPECT_TRUE(startsWith(targets[k], temporaryPrefix(folder, kNames[k]))) << targets[k];
            }
            EXPECT_EQ(targets.back(), folder);
            for (const std::string& line : trace) {
                EXPECT_FALSE(startsWith(line, "rename(\"" + name + ".pralk-")) << line;
            }
            fs::remove(tracePath);
        }
    }
}

TEST(Sync, AFolderThatCannotBeFlushedFailsTheRun) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    for (const Form form : kForms) {
        SCOPED_TRACE(nameOf(form));
        const d88test::TempDir work;
        fixture.fillWithOldFiles(work);
        const RunResult r = fixture.run(
            work, form,
            {"-qq", "-e", "inject=fsync:error=EIO:when=" + std::to_string(kNames.size() + 1), "-o", "/dev/null"},
            {"--sync"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, cutLines());
        EXPECT_EQ(r.err, form == Form::WithDirectoryOption
                             ? "pralk: cannot sync directory " + work.path().string() + ": Input/output error\n"
                             : std::string("pralk: cannot sync the current directory: Input/output error\n"));
        // The files were renamed before: every one is new.
        EXPECT_EQ(d88test::listDir(work.path()), sortedNames());
        for (const std::string& n : kNames) {
            EXPECT_EQ(d88test::readFile(work.file(n)), fixture.newFiles.at(n)) << n;
        }
    }
}

// The image a put or a repair writes goes through the same replacement: with
// --sync its temporary file is flushed before the rename over OUT and the folder
// after it, and a flush that fails leaves OUT as it was, no temporary file, a
// line and status 1.
TEST(Sync, AnImageAPutOrARepairWritesIsFlushedToo) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    const d88test::TempDir files;  // the cut files, put back unchanged
    for (const auto& [name, bytes] : fixture.newFiles) {
        d88test::writeFile(files.file(name), bytes);
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"a put", {"--sync", "--put=out.d88", "-C", files.path().string(), fixture.imagePath}, ""},
        {"a repair",
         {"--sync", "--merge", "--repair-to=out.d88", fixture.imagePath, fixture.secondDump},
         "writing ... out.d88\n"},
    };
    const Bytes old(100, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::TempDir work;
        d88test::writeFile(work.file("out.d88"), old);
        const std::string tracePath = fixture.dir.file("sync.trace");
        std::vector<std::string> args = {"-qq", "-y", "-e", "trace=fsync,rename", "-o", tracePath, PRALK_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = d88test::runProgram(kStrace, args, work.path(), {"LC_ALL=C"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(d88test::readFile(work.file("out.d88")), d88test::readFile(fixture.imagePath));
        // The temporary file flushed, renamed over OUT, then the folder flushed.
        const std::string folder = fs::canonical(work.path()).string();
        const std::vector<std::string> trace = readLines(tracePath);
        ASSERT_EQ(trace.size(), 3U);
        EXPECT_EQ(fsyncTargets({trace[0]}).at(0).rfind(temporaryPrefix(folder, "out.d88"), 0), 0U) << trace[0];
        EXPECT_TRUE(returnedZero(trace[0])) << trace[0];
        EXPECT_TRUE(startsWith(trace[1], "rename(\"out.d88.pralk-") && returnedZero(trace[1])) << trace[1];
        EXPECT_EQ(fsyncTargets({trace[2]}), std::vector<std::string>{folder});

        d88test::writeFile(work.file("out.d88"), old);
        args = {"-qq", "-e", "inject=fsync:error=EIO:when=1", "-o", "/dev/null", PRALK_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult failed = d88test::runProgram(kStrace, args, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.err, "pralk: cannot sync out.d88: Input/output error\n");
        EXPECT_EQ(d88test::readFile(work.file("out.d88")), old);
        EXPECT_EQ(d88test::listDir(work.path()), std::vector<std::string>{"out.d88"});
    }
}

}  // namespace
