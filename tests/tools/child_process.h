// Runs the built kivdict program in a child process under conditions that
// make its writes fail or stop it half way: a file-size limit (with SIGXFSZ
// ignored or at its default), a standard output of the test's choosing
// (/dev/full, or an input of the tool opened without truncating it), a
// standard error that is a pipe nobody reads, a standard input that the
// test feeds through a pipe and may hold open while it signals the child,
// and, when the test runs as root, another user and group.
#pragma once

#include <fcntl.h>
#include <grp.h>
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
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;  // O_APPEND, O_RDWR: keep what is there
  std::string stderrPath = "/dev/null";   // ignored with stderrBrokenPipe
  bool stderrBrokenPipe = false;          // a pipe whose reading end is closed
  std::optional<rlim_t> fileSizeLimit;    // RLIMIT_FSIZE in bytes
  bool fileSizeSignalIgnored = true;      // SIGXFSZ ignored, else at its default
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

inline Child StartTool(const ChildOptions &options) {
  std::vector<std::string> args{KIVDICT_TOOL_PATH};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (options.pipeStdin && ::pipe(pipeFds) != 0) return {};
  int errPipe[2] = {-1, -1};
  if (options.stderrBrokenPipe && ::pipe(errPipe) != 0) return {};
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    const int in = options.pipeStdin ? pipeFds[0] : ::open(options.stdinPath.c_str(), O_RDONLY);
    const int out = ::open(options.stdoutPath.c_str(), options.stdoutFlags, 0644);
    const int err = options.stderrBrokenPipe
                        ? errPipe[1]
                        : ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.pipeStdin) ::close(pipeFds[1]);
    if (options.stderrBrokenPipe) ::close(errPipe[0]);
    // The signals the tests send or cause, as a shell leaves them.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ}) {
      ::signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
      if (options.fileSizeSignalIgnored) ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.group && (::setgroups(options.groups.size(), options.groups.data()) != 0 ||
                          ::setgid(*options.group) != 0)) {
      ::_exit(kChildCannotChangeUser);
    }
    if (options.user && ::setuid(*options.user) != 0) ::_exit(kChildCannotChangeUser);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (options.pipeStdin) {
    ::close(pipeFds[0]);
    child.stdinFd = pipeFds[1];
  }
  if (options.stderrBrokenPipe) {
    ::close(errPipe[0]);
    ::close(errPipe[1]);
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
