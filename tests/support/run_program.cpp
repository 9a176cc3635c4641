/*
 * Spawns a program with posix_spawnp, waits for it and reduces the outcome to an exit code. The
 * file actions redirect output in the child alone; its standard input is the one of the test
 * process.
 */
#include "support/run_program.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace kivdict::test {

int RunProgram(std::vector<std::string> args, const std::string &outPath,
               const std::string &errPath) {
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  int exitCode = -1;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A child ended by a signal fails WIFEXITED, so exitCode keeps its -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return exitCode;
}

}  // namespace kivdict::test
#endif
