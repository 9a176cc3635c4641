// pack, check and dump show a progress line when standard error is a
// terminal and the run takes a while, one for each phase, and clear it; -q
// hides it; on anything else (every other test's standard error is a file)
// they show none.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/source_json.h"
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
  std::vector<std::string> command = ToolCommand({"pack", "-", output});
  std::vector<char *> argv;
  for (std::string &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::close(input[1]);
    ::execv(argv[0], argv.data());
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

// The commands called in this process with a terminal as standard error and
// no start delay, so that even a short run draws every phase.
class ProgressPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    int terminal = -1;
    ASSERT_EQ(::openpty(&master_, &terminal, nullptr, nullptr, nullptr), 0);
    savedError_ = ::dup(2);
    ASSERT_GE(savedError_, 0);
    ASSERT_EQ(::dup2(terminal, 2), 2);
    ::close(terminal);
    tool::Progress::SetStartDelay(std::chrono::milliseconds(0));

    DictSource source;
    source.header.version = 2;
    source.header.name = "Fortschritt";
    for (int i = 0; i < 3000; ++i) {
      DictSourceRecord record{"w" + std::to_string(i), true, {}};
      DictSourceEntry entry;
      entry.text1 = std::string(60, 'x');
      record.entries.push_back(entry);
      source.records.push_back(record);
    }
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("a.jsonl"), tool::SourceJson_Write(source).text));
  }
  void TearDown() override {
    tool::Progress::SetStartDelay(std::chrono::milliseconds(500));
    ::dup2(savedError_, 2);
    ::close(savedError_);
    ::close(master_);
  }

  int master_ = -1, savedError_ = -1;
  ScratchDir dir_;
};

// The lines drawn, in order, from what the command wrote to err.
std::vector<std::string> Lines(const std::string &err) {
  std::vector<std::string> lines;
  for (std::size_t at = err.find('\r'); at != std::string::npos; at = err.find('\r', at + 1)) {
    const std::size_t end = err.find("\x1b[K", at);
    if (end > at + 1) lines.push_back(err.substr(at + 1, end - at - 1));
  }
  return lines;
}

// True when each of phases begins one of lines, in this order.
bool HasPhases(const std::vector<std::string> &lines, const std::vector<std::string> &phases) {
  std::size_t next = 0;
  for (const std::string &line : lines) {
    if (next < phases.size() && line.rfind(phases[next], 0) == 0) ++next;
  }
  return next == phases.size();
}

TEST_F(ProgressPhases, EveryPhaseOfPackCheckAndDumpHasItsLineAndQuietHidesThem) {
  const std::string kdd = dir_.File("a.kdd");
  tool::PackOptions pack;
  pack.source = dir_.File("a.jsonl");
  pack.output = kdd;
  tool::CheckOptions check;
  check.patterns = {dir_.path() + "/*.kdd"};
  tool::DumpOptions dump;
  dump.file = kdd;
  dump.output = dir_.File("b.jsonl");

  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    pack.quiet = check.quiet = dump.quiet = quiet;
    std::ostringstream out, packErr, checkErr, dumpErr;
    ASSERT_EQ(tool::Command_Pack(pack, out, packErr), tool::kExitOk) << packErr.str();
    ASSERT_EQ(tool::Command_Check(check, out, checkErr), tool::kExitOk) << checkErr.str();
    ASSERT_EQ(tool::Command_Dump(dump, out, dumpErr), tool::kExitOk) << dumpErr.str();
    if (quiet) {
      EXPECT_EQ(packErr.str(), "");
      EXPECT_EQ(checkErr.str(), "");
      EXPECT_EQ(dumpErr.str(), "");
      continue;
    }
    EXPECT_TRUE(HasPhases(Lines(packErr.str()),
                          {"kivdict: reading " + pack.source, "kivdict: checking 3000 records",
                           "kivdict: encrypting 3000 records",
                           "kivdict: writing " + kdd, "kivdict: syncing " + kdd}))
        << packErr.str();
    // check and dump read the file strictly while it loads.
    EXPECT_TRUE(HasPhases(Lines(checkErr.str()), {"kivdict: loading " + kdd + ": "}))
        << checkErr.str();
    EXPECT_TRUE(HasPhases(Lines(dumpErr.str()),
                          {"kivdict: loading " + kdd + ": ", "kivdict: writing " + dump.output}))
        << dumpErr.str();
    // Each ends with its line cleared.
    for (const std::string &err : {packErr.str(), checkErr.str(), dumpErr.str()}) {
      EXPECT_EQ(err.substr(err.size() - 4), "\r\x1b[K") << err;
    }
  }
}

}  // namespace
}  // namespace kivdict::test
