// SPDX-License-Identifier: MIT
// pralk under strace: each system call it makes from opening the image on is made
// to fail once, and in a second pass interrupted once by a signal. After every run
// each output holds its old content or its complete new content, no temporary file
// is left, the image is unchanged, and a run that did not write every file said so
// and did not exit 0. A failed call on an output or its temporary file is named in
// a message and fails the run even where the file came out whole: a failing close
// can mean lost data, and a failing lookup leaves the image unguarded.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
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

// One call: the system call's name and which of its calls, counted from 1 as
// strace's when= counts them, and the output it works on, if any.
struct Point {
    std::string call;
    int occurrence;
    std::string output;
};

// The output that a line of `strace -y` works on: a name or its temporary file, as
// a path or behind a descriptor.
std::string outputOf(const std::string& line) {
    for (const std::string& name : kNames) {
        for (const std::string& mark : {"\"" + name + "\"", "\"" + name + ".pralk-", "/" + name + ".pralk-"}) {
            if (line.find(mark) != std::string::npos) {
                return name;
            }
        }
    }
    return {};
}

// A fault a system call can meet in real life.
std::string errorFor(const std::string& call) {
    if (call == "write") {
        return "ENOSPC";
    }
    if (call == "openat" || call == "newfstatat" || call == "faccessat2" || call == "rename") {
        return "EACCES";
    }
    if (call == "brk" || call == "mmap") {
        return "ENOMEM";
    }
    return "EIO";
}

// The contents of each name: the new ones from a clean run, the old ones from a
// disk of another seed.
struct Fixture : d88test::OldAndNewCuts {
    d88test::TempDir dir;
    std::string imagePath = dir.file("disk.d88");
    Bytes image = d88test::buildDisk(d88test::standardDisk(40, 1));

    Fixture() {
        d88test::writeFile(imagePath, image);
        cutBoth(PRALK_EXE, imagePath);
    }

    // What is wrong after a run, or "" when nothing is. `interrupted`: the run was
    // stopped by a signal, which may leave files unwritten without a word.
    std::string verdict(const d88test::TempDir& work, const RunResult& r, bool interrupted) const {
        std::string wrong;
        bool everyFileNew = true;
        for (const std::string& entry : d88test::listDir(work.path())) {
            if (newFiles.count(entry) == 0) {
                wrong += " left " + entry + ";";
            }
        }
        for (const std::string& name : kNames) {
            const bool present = fs::exists(work.file(name));
            const bool isNew = present && d88test::readFile(work.file(name)) == newFiles.at(name);
            const bool isOld =
                name == kNewName ? !present : present && d88test::readFile(work.file(name)) == oldFiles.at(name);
            if (!isNew && !isOld) {
                wrong += " " + name + " is neither old nor new;";
            }
            everyFileNew &= isNew;
        }
        if (d88test::readFile(imagePath) != image) {
            wrong += " the image changed;";
        }
        if (!everyFileNew && r.status == 0) {
            wrong += " status 0 with files not written;";
        }
        if (!everyFileNew && !interrupted && r.err.empty()) {
            wrong += " files not written without a word;";
        }
        return wrong;
    }
};

// The two ways to name the folder of the outputs: run in it, or give it with -C;
// and -C with --sync, whose flushes fail and are interrupted too.
enum class Form { InTheFolder, WithDirectoryOption, SyncedWithDirectoryOption };

const char* nameOf(Form form) {
    switch (form) {
        case Form::InTheFolder:
            return "in the folder";
        case Form::WithDirectoryOption:
            return "with -C";
        case Form::SyncedWithDirectoryOption:
            return "with -C and --sync";
    }
    return "";
}

// strace with `straceArgs`, running pralk on the fixture's image into `work`.
RunResult runTraced(const Fixture& fixture, const d88test::TempDir& work, Form form,
                    std::vector<std::string> straceArgs) {
    straceArgs.emplace_back(PRALK_EXE);
    if (form == Form::SyncedWithDirectoryOption) {
        straceArgs.emplace_back("--sync");
    }
    if (form != Form::InTheFolder) {
        straceArgs.insert(straceArgs.end(), {"-C", work.path().string()});
    }
    straceArgs.push_back(fixture.imagePath);
    const fs::path cwd = form == Form::InTheFolder ? work.path() : fixture.dir.path();
    return d88test::runProgram(kStrace, straceArgs, cwd, {"LC_ALL=C"});
}

// The calls pralk makes from the open of the image on; what comes before is the C
// library starting the process. exit_group is left out: it cannot fail.
std::vector<Point> learnCalls(const Fixture& fixture, Form form) {
    const d88test::TempDir work;
    fixture.fillWithOldFiles(work);
    const std::string trace = work.path().parent_path() / (work.path().filename().string() + ".trace");
    const RunResult r = runTraced(fixture, work, form, {"-qq", "-y", "-o", trace});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(trace);
    std::map<std::string, int> seen;
    std::vector<Point> points;
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) {
            continue;
        }
        const std::string call = line.substr(0, paren);
        const int occurrence = ++seen[call];
        started |= call == "openat" && line.find(fixture.imagePath) != std::string::npos;
        if (started && call != "exit_group") {
            points.push_back(Point{call, occurrence, outputOf(line)});
        }
    }
    fs::remove(trace);
    return points;
}

bool sanitized() { return d88test::kSanitizedBuild; }

RunResult runWith(const Fixture& fixture, const d88test::TempDir& work, Form form, const std::string& inject) {
    return runTraced(fixture, work, form, {"-qq", "-o", "/dev/null", "-e", "inject=" + inject});
}

constexpr Form kForms[] = {Form::InTheFolder, Form::WithDirectoryOption, Form::SyncedWithDirectoryOption};

TEST(FaultInjection, EveryFailingCallLosesNothing) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    for (const Form form : kForms) {
        SCOPED_TRACE(nameOf(form));
        const std::vector<Point> points = learnCalls(fixture, form);
        ASSERT_GT(points.size(), 14U * 4) << "the trace should hold at least the calls that write the files";
        int held = 0;
        for (const Point& p : points) {
            const std::string inject = p.call + ":error=" + errorFor(p.call) + ":when=" + std::to_string(p.occurrence);
            const d88test::TempDir work;
            fixture.fillWithOldFiles(work);
            const RunResult r = runWith(fixture, work, form, inject);
            std::string wrong = fixture.verdict(work, r, false);
            if (!p.output.empty() && (r.status == 0 || r.err.find(" " + p.output + ":") == std::string::npos)) {
                wrong += " the failure on " + p.output + " went unreported;";
            }
            EXPECT_EQ(wrong, "") << inject << " (status " << r.status << ", stderr: " << r.err << ")";
            held += wrong.empty() ? 1 : 0;
        }
        std::cout << "failed calls, " << nameOf(form) << ": " << points.size() << " injection points, " << held
                  << " held\n";
    }
}

TEST(FaultInjection, EverySignalLosesNothing) {
    if (sanitized()) {
        GTEST_SKIP() << "run on the build without sanitizers";
    }
    const Fixture fixture;
    const char* const signals[] = {"SIGINT", "SIGTERM", "SIGHUP"};
    for (const Form form : kForms) {
        SCOPED_TRACE(nameOf(form));
        const std::vector<Point> points = learnCalls(fixture, form);
        int held = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            const std::string inject =
                p.call + ":signal=" + signals[i % std::size(signals)] + ":when=" + std::to_string(p.occurrence);
            const d88test::TempDir work;
            fixture.fillWithOldFiles(work);
            const RunResult r = runWith(fixture, work, form, inject);
            std::string wrong = fixture.verdict(work, r, true);
            if (r.signal == 0) {
                wrong += " the signal did not end the run;";
            }
            EXPECT_EQ(wrong, "") << inject << " (status " << r.status << ", stderr: " << r.err << ")";
            held += wrong.empty() ? 1 : 0;
        }
        std::cout << "signals, " << nameOf(form) << ": " << points.size() << " injection points, " << held << " held\n";
    }
}

}  // namespace
