// Runs a program in a child process, as the tests that drive the tool or the
// openssl command need, under conditions that make its writes fail or stop
// it half way: a file-size limit (with SIGXFSZ ignored or at its default), a
// standard output of the test's choosing (/dev/full, or an input of the
// program opened without truncating it), a standard error that is a pipe
// nobody reads, a standard input that the test feeds through a pipe and may
// hold open while it signals the child, and, when the test runs as root,
// another user and group. POSIX only: the Windows build of the tests runs
// no other programs.
#pragma once

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivdict::test {

struct ChildOptions {
  std::string program;                    // a path, or a name looked up in PATH
  std::vector<std::string> args;          // its arguments
  std::string stdinPath = "/dev/null";    // ignored with pipeStdin
  bool pipeStdin = false;                 // the test writes the input
  std::string stdoutPath = "/dev/null";
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;  // O_APPEND, O_RDWR: keep what is there
  std::string stderrPath = "/dev/null";   // ignored with stderrBrokenPipe
  bool stderrBrokenPipe = false;          // a pipe whose reading end is closed
  std::optional<rlim_t> fileSizeLimit;    // RLIMIT_FSIZE in bytes
  bool fileSizeSignalIgnored = true;      // SIGXFSZ ignored, else at its default
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS in bytes
  // The child's user, group and supplementary groups (as root only).
  std::optional<uid_t> user;
  std::optional<gid_t> group;
  std::vector<gid_t> groups;
};

// The exit code of a child that could not take the user or group asked for.
constexpr int kChildCannotChangeUser = 125;

struct Child {
  pid_t pid = -1;
  int stdinFd = -1;  // the pipe's writing end, with pipeStdin
};

struct ChildEnd {
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
};

// Starts options.program; a Child without a pid when it cannot be started.
Child StartChild(const ChildOptions &options);
// Waits for child to end.
ChildEnd WaitChild(const Child &child);

// Runs program with args, its standard output and standard error sent to
// the files given (created or emptied); the exit code, or -1 when it could
// not be started or did not exit.
int RunProgram(const std::string &program, const std::vector<std::string> &args,
               const std::string &outPath = "/dev/null", const std::string &errPath = "/dev/null");

// Polls for condition every few milliseconds, for at most timeout.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kivdict::test
#endif
