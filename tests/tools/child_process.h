// Runs the built kivdict program in a child process under conditions that
// make its writes fail or stop it half way: a file-size limit (with SIGXFSZ
// ignored, so that a write fails with EFBIG instead of killing the tool), a
// standard output of the test's choosing (/dev/full), and a standard input
// that the test feeds through a pipe and may hold open while it signals the
// child.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivdict::test {

struct ChildOptions {
  std::vector<std::string> args;          // the tool's arguments
  std::string stdinPath = "/dev/null";    // ignored with pipeStdin
  bool pipeStdin = false;                 // the test writes the input
  std::string stdoutPath = "/dev/null";
  std::string stderrPath = "/dev/null";
  std::optional<rlim_t> fileSizeLimit;    // RLIMIT_FSIZE in bytes
};

struct Child {
  pid_t pid = -1;
  int stdinFd = -1;  // the pipe's writing end, with pipeStdin
};

struct ChildEnd {
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
};

inline Child StartTool(const ChildOptions &options) {
  std::vector<std::string> args{KIVDICT_TOOL_PATH};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (options.pipeStdin && ::pipe(pipeFds) != 0) return {};
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    const int in = options.pipeStdin ? pipeFds[0] : ::open(options.stdinPath.c_str(), O_RDONLY);
    const int out = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.pipeStdin) ::close(pipeFds[1]);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (options.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (options.pipeStdin) {
    ::close(pipeFds[0]);
    child.stdinFd = pipeFds[1];
  }
  return child;
}

inline ChildEnd WaitTool(const Child &child) {
  ChildEnd end;
  int status = 0;
  if (child.pid <= 0 || ::waitpid(child.pid, &status, 0) != child.pid) return end;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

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
