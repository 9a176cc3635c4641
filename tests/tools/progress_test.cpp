// pack shows a progress line when standard error is a terminal and the run
// takes a while, and clears it; on anything else (every other test's
// standard error is a file) it shows none.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/test_paths.h"
#include "tool_runner.h"

namespace kivdict::test {
namespace {

TEST(ToolProgress, OnATerminalALongPackShowsAndClearsItsLine) {
  ScratchDir dir;
  const auto chunk = [](char prefix) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
      text += "{\"headword\": \"" + std::string(1, prefix) + std::to_string(i) +
              "\", \"entries\": [{\"text1\": \"" + std::string(100, 'x') + "\"}]}\n";
    }
    return text;
  };
  const std::string first = chunk('v'), second = chunk('w');
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const std::string output = dir.File("out.kdd");
  std::string tool = KIVDICT_TOOL_PATH;
  std::string pack = "pack", dash = "-";
  std::string target = output;
  char *argv[] = {tool.data(), pack.data(), dash.data(), target.data(), nullptr};
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::close(input[1]);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(input[0]);
  // Some of the source, then a pause longer than the half second after
  // which the line appears, then the rest.
  ASSERT_EQ(::write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(::write(input[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(input[1]);

  std::string screen;
  for (;;) {
    pollfd fd{terminal, POLLIN, 0};
    if (::poll(&fd, 1, 20000) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed the terminal
    screen.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("\rkivdict: reading <stdin>: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[K"), std::string::npos) << screen;
  EXPECT_NE(screen.find("kivdict: wrote \"" + output + "\": 4000 records"), std::string::npos)
      << screen;
}

}  // namespace
}  // namespace kivdict::test
