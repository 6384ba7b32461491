// SPDX-License-Identifier: MIT
#include "tests/test_support.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace d88test {

// Runs a program as a child process and returns what it printed and how it ended, with scratch
// folders and file helpers to support that. Both runners build the argument and environment arrays
// before forking, so the child only has to set up its folder and streams and call execve. One
// runner sends output to files and reads them once the child has ended; the other drains a
// pseudo-terminal first and then waits.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "d88test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listDir(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string slurp(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// argv or envp for execve: pointers into `strings`, then nullptr.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        // These pointers borrow the strings' buffers, so `strings` must stay alive and unchanged
        // until execve.
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Fills in how the process ended.
void waitFor(pid_t pid, RunResult& result) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    // Exit code 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal 9.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::vector<std::string>& env, const std::string& stdoutPath, bool oneFile) {
    // The captures live beside the folder the program runs in, not inside it.
    TempDir captures;
    const bool captureOut = stdoutPath.empty();
    const std::string outPath = captureOut ? captures.file("stdout") : stdoutPath;
    const std::string errPath = captures.file("stderr");

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argStrings);
    // This is the child's whole environment: nothing is inherited from the test process.
    std::vector<std::string> envStrings(env);
    std::vector<char*> envp = pointers(envStrings);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A caller's own stdout path must already exist, since it is opened without O_CREAT, and
        // it isn't truncated.
        const int out = ::open(outPath.c_str(), captureOut ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        // With `oneFile`, stderr shares stdout's open file and offset, so the two streams keep
        // their written order and the stderr capture stays empty.
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(oneFile ? out : err, 2) < 0 || dup2(in, 0) < 0 ||
            chdir(cwd.c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers copied from the parent.
            _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    RunResult result;
    waitFor(pid, result);
    result.out = captureOut ? slurp(outPath) : std::string();
    result.err = slurp(errPath);
    return result;
}

RunResult runInTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env) {
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argStrings);
    std::vector<std::string> envStrings(env);
    std::vector<char*> envp = pointers(envStrings);

    int terminal = -1;
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        if (chdir(cwd.c_str()) == 0) {
            execve(program.c_str(), argv.data(), envp.data());
        }
        _exit(127);
    }
    RunResult result;
    char buffer[4096];
    for (;;) {
        // Reading comes before waiting because a child that fills the terminal's buffer would
        // block, and waitpid would then never return.
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EIO: the program closed its side
        }
    }
    close(terminal);
    waitFor(pid, result);
    return result;
}

}  // namespace d88test
