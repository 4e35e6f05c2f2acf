/*
 * Runs write_all against a pipe that a forked child drains, checking that all 1 MiB arrives, and
 * against descriptor -1, checking that EBADF comes back as the error.
 */
#include "base/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/unique_fd.h"

namespace orvanto {
namespace {

TEST(WriteAll, WritesMoreThanOnePipeBufferWhileTheReaderDrainsIt) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  // Larger than the pipe's buffer, so the writer sees short writes until the child has read.
  const std::string text(1 << 20, 'x');
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child drops its copy of the write end; otherwise its read loop would never see end of
    // file.
    write_end.reset();
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
    ::_exit(got == text ? 0 : 1);
  }
  read_end.reset();
  EXPECT_TRUE(write_all(write_end.get(), text).has_value());
  // Closing the last write end gives the child end of file, so it can compare and exit.
  write_end.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WriteAll, FailsWithTheErrorNumber) {
  auto written = write_all(-1, std::string_view("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), EBADF);
}

}  // namespace
}  // namespace orvanto
