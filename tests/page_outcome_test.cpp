// SPDX-License-Identifier: MIT
// The page's account of a cut against the command's: the page's C interface
// (web/pralk_web.cpp, built here natively) cuts the same dumps as pralk, and
// what it gives as data of each file (written or skipped, its remarks, the run's
// remark) must be what the command did and said, as must the lines it says and
// the files it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/json_oracle.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

extern "C" {
void pralk_forget();
std::int32_t pralk_add_file(const char* path, const char* name);
std::int32_t pralk_open_file(std::int32_t s, std::int32_t disk, std::int32_t salvage);
std::int32_t pralk_judge_together();
std::int32_t pralk_cut(std::int32_t salvage);
const char* pralk_cut_outcomes();
}

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Json;

Disk good() { return d88test::standardDisk(80, 1); }

// Track 14 sector 5 gone: PCMDAT stops there, and with --salvage has a hole.
Disk missingSector() {
    Disk d = good();
    d88test::dropSector(d, 14, 5);
    return d;
}

// MUS05's track 23 sector 12 holds 100 of its 256 bytes; PROG's track 3 sector 7
// was dumped with a data CRC error.
Disk shortAndUnsure() {
    Disk d = good();
    for (d88test::Record& r : d.tracks[23]) {
        if (r.r == 12) {
            r.data.resize(100);
        }
    }
    for (d88test::Record& r : d.tracks[3]) {
        if (r.r == 7) {
            r.status = 0xB0;
        }
    }
    return d;
}

// MUS03's first sector (track 22 sector 13) gone: the cut skips it, and
// --salvage would recover the rest.
Disk skipped() {
    Disk d = good();
    d88test::dropSector(d, 22, 13);
    return d;
}

// No track at all: no file is written.
Disk unformatted() {
    Disk d = good();
    d.tracks.clear();
    return d;
}

struct Said {
    std::string out;
    std::string err;
};

// Runs the page's cut of `paths` in `dir`, with what it says on standard output
// and standard error caught in files.
Said pageCut(const std::vector<std::string>& paths, bool salvage, const std::filesystem::path& dir,
             const d88test::TempDir& scratch) {
    pralk_forget();
    for (const std::string& p : paths) {
        pralk_add_file(p.c_str(), p.c_str());
    }
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(paths.size()); ++s) {
        EXPECT_EQ(pralk_open_file(s, 0, salvage ? 1 : 0), 1) << paths[s];
    }
    EXPECT_EQ(pralk_judge_together(), -1);
    const std::filesystem::path home = std::filesystem::current_path();
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int out = open(scratch.file("page.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(scratch.file("page.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::filesystem::current_path(dir);
    pralk_cut(salvage ? 1 : 0);
    std::fflush(stdout);
    std::filesystem::current_path(home);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    for (const int fd : {savedOut, savedErr, out, err}) {
        close(fd);
    }
    pralk_forget();
    const auto text = [](const std::string& path) {
        const Bytes b = d88test::readFile(path);
        return std::string(b.begin(), b.end());
    };
    return {text(scratch.file("page.out")), text(scratch.file("page.err"))};
}

// The command's lines on stderr that begin "pralk: NAME: ", without that.
std::vector<std::string> remarksOn(const std::string& err, const std::string& name) {
    const std::string prefix = "pralk: " + name + ": ";
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line.substr(prefix.size()));
        }
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return out;
}

struct Case {
    const char* what;
    std::vector<Disk> dumps;
    bool salvage;
    bool staleMus03;  // a file named MUS03 in the folder before the cut
};

TEST(PageOutcome, EachFileAsTheCommandCutsIt) {
    const std::vector<Case> cases = {
        {"sound", {good()}, false, false},
        {"missing sector", {missingSector()}, false, false},
        {"missing sector, salvage", {missingSector()}, true, false},
        {"short and unsure", {shortAndUnsure()}, false, false},
        {"skipped", {skipped()}, false, true},
        {"skipped, salvage", {skipped()}, true, false},
        {"unformatted", {unformatted()}, false, false},
        {"merge", {missingSector(), skipped()}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::TempDir dir;
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < c.dumps.size(); ++k) {
            paths.push_back(dir.file("dump" + std::to_string(k) + ".d88"));
            d88test::writeFile(paths.back(), d88test::buildImage({c.dumps[k]}));
        }
        const std::filesystem::path pageDir = dir.path() / "page";
        const std::filesystem::path commandDir = dir.path() / "command";
        for (const auto& d : {pageDir, commandDir}) {
            std::filesystem::create_directory(d);
            if (c.staleMus03) {
                d88test::writeFile((d / "MUS03").string(), Bytes{'o', 'l', 'd'});
            }
        }
        const Said page = pageCut(paths, c.salvage, pageDir, dir);
        std::vector<std::string> args;
        if (c.salvage) {
            args.emplace_back("--salvage");
        }
        if (paths.size() > 1) {
            args.emplace_back("--merge");
        }
        args.insert(args.end(), paths.begin(), paths.end());
        const d88test::RunResult command = d88test::runProgram(PRALK_EXE, args, commandDir, {"LC_ALL=C"});

        Json outcomes;
        std::string error;
        ASSERT_TRUE(d88test::parseJson(pralk_cut_outcomes(), outcomes, error)) << error;
        const Json& files = outcomes["files"];
        ASSERT_EQ(files.size(), d88test::kPlanFiles.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& name = d88test::kPlanFiles[i].name;
            SCOPED_TRACE(name);
            const Json& f = files[i];
            EXPECT_EQ(f["name"].string, name);
            const bool commandWrote = command.out.find("cutting ... " + name + "\n") != std::string::npos;
            EXPECT_EQ(f["result"].string == "written", commandWrote);
            EXPECT_EQ(f["result"].string == "skipped",
                      command.err.find("pralk: " + name + ": not written: ") != std::string::npos);
            std::vector<std::string> remarks;
            for (const Json& r : f["remarks"].items) {
                remarks.push_back(r["text"].string);
                // A remark's kind is what the command's line says, as its first words show.
                const std::string& kind = r["kind"].string;
                const std::string opening = kind == "short"    ? "only "
                                            : kind == "holes"  ? "holes, written as zeros: "
                                            : kind == "unsure" ? "unsure: "
                                                               : "not written: ";
                EXPECT_EQ(r["text"].string.rfind(opening, 0), 0U) << kind;
                EXPECT_EQ(kind == "skipped", f["result"].string == "skipped");
            }
            EXPECT_EQ(remarks, remarksOn(command.err, name));
            const bool taken = c.staleMus03 && name == "MUS03";
            EXPECT_EQ(f["name_taken"].boolean, taken);
            // A file cut short says how much of it was read, in its first remark.
            const std::vector<std::string> said = remarksOn(command.err, name);
            const bool cutShort = !said.empty() && said[0].rfind("only ", 0) == 0;
            EXPECT_EQ(!f["bytes_read"].isNull(), cutShort);
            if (cutShort) {
                EXPECT_EQ(said[0].rfind("only " + std::to_string(f["bytes_read"].asInt()) + " of ", 0), 0U);
            }
            if (commandWrote) {
                EXPECT_EQ(d88test::readFile((pageDir / name).string()),
                          d88test::readFile((commandDir / name).string()));
            }
        }
        const std::vector<std::string> runRemark = remarksOn(command.err, paths[0]);
        EXPECT_EQ(outcomes["remark"].isNull(), runRemark.empty());
        if (!runRemark.empty()) {
            EXPECT_EQ(outcomes["remark"].string, runRemark.back());
        }
        EXPECT_EQ(d88test::listDir(pageDir), d88test::listDir(commandDir));
        EXPECT_EQ(page.out, command.out);
        EXPECT_EQ(page.err, command.err);
    }
}

}  // namespace
