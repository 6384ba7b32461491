// SPDX-License-Identifier: MIT
// pralk --sync flushes the folder its output lies in, whatever the current
// folder is: a repair's or a put's OUT given by an absolute or a relative path
// into another folder, a cut's -C folder given either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/sanitized.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::RunResult;

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What each fsync of a trace made with -y flushed, as its descriptor's path.
std::vector<std::string> fsyncTargets(const std::vector<std::string>& trace) {
    std::vector<std::string> targets;
    for (const std::string& line : trace) {
        if (line.rfind("fsync(", 0) == 0 || line.rfind("fdatasync(", 0) == 0) {
            const std::size_t open = line.find('<');
            const std::size_t close = line.find(">)");
            targets.push_back(open != std::string::npos && close != std::string::npos
                                  ? line.substr(open + 1, close - open - 1)
                                  : line);
        }
    }
    return targets;
}

TEST(SyncFolder, TheFolderFlushedIsTheOutputsNotTheCurrentOne) {
    if (d88test::kSanitizedBuild) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const d88test::TempDir inputs;
    const std::string image = inputs.file("disk.d88");
    d88test::writeFile(image, d88test::buildDisk(d88test::standardDisk(40, 1)));
    const std::string again = inputs.file("again.d88");
    d88test::writeFile(again, d88test::readFile(image));
    // The files a put takes back: the image's own.
    const d88test::TempDir cut;
    ASSERT_EQ(d88test::runProgram(PRALK_EXE, {image}, cut.path(), {}).status, 0);

    struct Case {
        const char* what;
        std::vector<std::string> args;  // @ stands for the output folder, given as the case says
        bool absolute;                  // the output folder by its absolute path; else "sub", in the current one
        std::string written;            // the file written in the output folder, or "" for a cut
    };
    const Case cases[] = {
        {"a repair to an absolute path", {"--merge", "--repair-to=@/r.d88", image, again}, true, "r.d88"},
        {"a repair to a relative path", {"--merge", "--repair-to=@/r.d88", image, again}, false, "r.d88"},
        {"a spaced repair to a relative path", {"--merge", "--repair-to", "@/r.d88", image, again}, false, "r.d88"},
        {"a put to an absolute path", {"--put=@/p.d88", "-C", cut.path().string(), image}, true, "p.d88"},
        {"a put to a relative path", {"--put=@/p.d88", "-C", cut.path().string(), image}, false, "p.d88"},
        {"a cut with -C and an absolute path", {"-C", "@", image}, true, ""},
        {"a cut with -C and a relative path", {"-C", "@", image}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::TempDir cwd;
        fs::create_directory(cwd.path() / "sub");
        const std::string folder = c.absolute ? (cwd.path() / "sub").string() : "sub";
        const std::string tracePath = inputs.file("folder.trace");
        std::vector<std::string> args = {"-qq", "-y",      "-e",      "trace=openat,fsync,fdatasync",
                                         "-o",  tracePath, PRALK_EXE, "--sync"};
        for (std::string a : c.args) {
            if (const std::size_t at = a.find('@'); at != std::string::npos) {
                a.replace(at, 1, folder);
            }
            args.push_back(a);
        }
        const RunResult r = d88test::runProgram("/usr/bin/strace", args, cwd.path(), {"LC_ALL=C"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string sub = fs::canonical(cwd.path() / "sub").string();
        if (c.written.empty()) {
            EXPECT_EQ(d88test::listDir(cwd.path() / "sub").size(), 14u);
        } else {
            EXPECT_EQ(d88test::listDir(cwd.path() / "sub"), std::vector<std::string>{c.written});
        }
        EXPECT_EQ(d88test::listDir(cwd.path()), std::vector<std::string>{"sub"});
        // Every file flushed lies in the output folder; the last flush is the
        // folder's own, and the current folder is never flushed.
        const std::vector<std::string> targets = fsyncTargets(readLines(tracePath));
        ASSERT_GE(targets.size(), 2u);
        EXPECT_EQ(targets.back(), sub);
        const std::string here = fs::canonical(cwd.path()).string();
        for (std::size_t k = 0; k + 1 < targets.size(); ++k) {
            EXPECT_EQ(targets[k].rfind(sub + "/", 0), 0u) << targets[k];
        }
        for (const std::string& t : targets) {
            EXPECT_NE(t, here);
        }
        fs::remove(tracePath);
    }
}

}  // namespace
