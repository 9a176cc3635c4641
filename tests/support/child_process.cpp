/*
 * Starts programs with fork and exec, so that a test can choose their descriptors, signal state,
 * resource limits and user before they run. StartChild does the setup inside the child and returns
 * without waiting; WaitChild collects how the child ended, and RunProgram joins the two for the
 * plain case. Setup that fails after the fork shows only as exit code 125, 126 or 127.
 */
#include "support/child_process.h"

#if !defined(_WIN32)
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivdict::test {

Child StartChild(const ChildOptions &options) {
  std::vector<std::string> args{options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  // The pointers are taken once args is complete, because growing the vector would move the
  // strings and leave argv dangling.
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
    // With this writing end left open, the child would never see end of file on its own input.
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
      // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
      // instead of ending the program.
      if (options.fileSizeSignalIgnored) ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.addressSpaceLimit) {
      struct rlimit limit {*options.addressSpaceLimit, *options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // Groups go first: after setuid to an ordinary user the process may no longer change them.
    // options.groups takes effect only when options.group is set.
    if (options.group && (::setgroups(options.groups.size(), options.groups.data()) != 0 ||
                          ::setgid(*options.group) != 0)) {
      ::_exit(kChildCannotChangeUser);
    }
    if (options.user && ::setuid(*options.user) != 0) ::_exit(kChildCannotChangeUser);
    ::execvp(argv[0], argv.data());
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

ChildEnd WaitChild(const Child &child) {
  ChildEnd end;
  int status = 0;
  // A failed fork leaves pid at -1, and waitpid(-1) would wait for some other child, so the
  // defaults are returned instead.
  if (child.pid <= 0 || ::waitpid(child.pid, &status, 0) != child.pid) return end;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

int RunProgram(const std::string &program, const std::vector<std::string> &args,
               const std::string &outPath, const std::string &errPath) {
  ChildOptions options;
  options.program = program;
  options.args = args;
  options.stdoutPath = outPath;
  options.stderrPath = errPath;
  return WaitChild(StartChild(options)).exitCode;
}

}  // namespace kivdict::test
#endif
