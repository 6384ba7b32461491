// SPDX-License-Identifier: MIT
// Writing a whole buffer: across the short writes of a pipe, and the errno of
// each way a write fails.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include "engine/support/write_all.h"

namespace {

// More than a pipe holds, so that the writer meets short writes.
std::vector<unsigned char> pattern() {
    std::vector<unsigned char> out(1 << 20);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<unsigned char>(i * 7 + i / 253);
    }
    return out;
}

TEST(WriteAll, DeliversEveryByteThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::vector<unsigned char> bytes = pattern();
    std::vector<unsigned char> got;
    std::thread reader([&] {
        unsigned char buf[3000];  // reads smaller than the pipe's capacity
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            got.insert(got.end(), buf, buf + n);
        }
    });
    int error = -1;
    EXPECT_TRUE(pralk::writeAll(fds[1], bytes.data(), bytes.size(), error));
    EXPECT_EQ(error, 0);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(got, bytes);
}

TEST(WriteAll, TellsWhyAWriteFailed) {
    int error = 0;
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(pralk::writeAll(full, "x", 1, error));
    EXPECT_EQ(error, ENOSPC);
    close(full);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(pralk::writeAll(fds[1], "x", 1, error));
    EXPECT_EQ(error, EPIPE);
    std::signal(SIGPIPE, previous);
    close(fds[1]);

    const int readOnly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(pralk::writeAll(readOnly, "x", 1, error));
    EXPECT_EQ(error, EBADF);
    close(readOnly);
    // Nothing to write is written at once, even to a descriptor that fails.
    EXPECT_TRUE(pralk::writeAll(-1, "x", 0, error));
}

}  // namespace
