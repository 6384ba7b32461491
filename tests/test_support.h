// SPDX-License-Identifier: MIT
// Temporary folders, files and child processes for the tests.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

#include "tests/d88_writer.h"

namespace d88test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

Bytes readFile(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> listDir(const std::filesystem::path& dir);

struct RunResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    int signal = 0;   // the signal that ended the process, if one did
    std::string out;
    std::string err;
};

// Runs `program` with `args` in folder `cwd`, with exactly the environment `env`
// (entries NAME=value), and captures its standard output and error. With
// `stdoutPath`, standard output goes to that file (say /dev/full) instead. With
// `oneFile`, standard error shares standard output's file, as `2>&1` would make
// it, and both land in `out`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::vector<std::string>& env, const std::string& stdoutPath = {}, bool oneFile = false);

// Runs `program` as runProgram does, but with a pseudo-terminal as its standard
// input, output and error; `out` is what reached the terminal (with its line ends
// as \r\n), `err` is empty.
RunResult runInTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env);

}  // namespace d88test

#endif
