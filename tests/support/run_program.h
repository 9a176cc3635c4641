// Runs a program without a shell in between, as the tests that drive the
// tool or the openssl command need. POSIX only: the Windows build of the
// tests runs no other programs.
#pragma once

#if !defined(_WIN32)
#include <string>
#include <vector>

namespace kivdict::test {

// Runs args[0] (a path, or a name looked up in PATH) with args, its standard
// output and standard error sent to the files given (created or emptied);
// the exit code, or -1 when it could not be started or did not exit.
int RunProgram(std::vector<std::string> args, const std::string &outPath = "/dev/null",
               const std::string &errPath = "/dev/null");

}  // namespace kivdict::test
#endif
