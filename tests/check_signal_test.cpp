// SPDX-License-Identifier: MIT
// A check whose standard output goes to a file, ended by a signal: every line
// in the file is whole, and the run ends by that signal, as it would have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/json_oracle.h"
#include "tests/test_support.h"

namespace {

// Starts pralk with `args`, standard output to `outPath`, standard error to
// /dev/null and the three signals at their defaults.
pid_t start(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    static std::string program = PRALK_EXE;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(sig, SIG_DFL);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

off_t sizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST(CheckSignal, ACollectionEndsOnAWholeLine) {
    const d88test::TempDir dir;
    d88test::Disk disk = d88test::standardDisk(80, 1);
    d88test::dropSector(disk, 14, 5);
    const std::string image = dir.file("damaged.d88");
    d88test::writeFile(image, d88test::buildImage({disk}));
    // Enough images that the run is still going when the signal comes.
    std::vector<std::string> images;
    for (int i = 0; i < 20000; ++i) {
        images.push_back(dir.file("dump" + std::to_string(i) + ".d88"));
        ASSERT_EQ(symlink(image.c_str(), images.back().c_str()), 0);
    }
    const std::string outPath = dir.file("report");
    for (const bool json : {false, true}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(json ? "json " : "plain ") + strsignal(sig));
            std::vector<std::string> args = {"--check"};
            if (json) {
                args.emplace_back("--json");
            }
            args.insert(args.end(), images.begin(), images.end());
            // The last run's report gone first, so that its bytes are not taken for this one's.
            unlink(outPath.c_str());
            const pid_t pid = start(args, outPath);
            ASSERT_GT(pid, 0);
            // Once some lines are out, the run is in the middle of the collection.
            for (int wait = 0; wait < 5000 && sizeOf(outPath) == 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(kill(pid, sig), 0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
            EXPECT_EQ(WTERMSIG(status), sig);
            const d88test::Bytes bytes = d88test::readFile(outPath);
            const std::string text(bytes.begin(), bytes.end());
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            std::size_t lines = 0;
            for (std::size_t at = 0; at < text.size(); ++lines) {
                const std::size_t end = text.find('\n', at);
                ASSERT_NE(end, std::string::npos);
                const std::string line = text.substr(at, end - at);
                if (json) {
                    d88test::Json parsed;
                    std::string error;
                    EXPECT_TRUE(d88test::parseJson(line, parsed, error)) << "line " << lines << ": " << error;
                } else {
                    EXPECT_EQ(line, images[lines] + ": disk 0: 13 complete, 1 short, 0 unsure, 0 absent");
                }
                at = end + 1;
            }
            EXPECT_LT(lines, images.size());
        }
    }
}

}  // namespace
