// The four subcommands of kivdict. Each writes its results to out and its
// messages to err and returns the process exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kivdict::tool {

// Exit codes of the tool.
constexpr int kExitOk = 0;       // everything worked
constexpr int kExitFailure = 1;  // a file, a word or the library failed
constexpr int kExitUsage = 2;    // the command line is wrong (also a bad pattern)

struct LookupOptions {
  std::string pattern;
  std::vector<std::string> words;  // as the user typed them, UTF-8
  bool json = false;
};

struct InfoOptions {
  std::string pattern;
  bool json = false;
};

int Command_Lookup(const LookupOptions &options, std::ostream &out, std::ostream &err);
int Command_Info(const InfoOptions &options, std::ostream &out, std::ostream &err);
int Command_Dump(const std::string &file, std::ostream &out, std::ostream &err);
int Command_Pack(const std::string &source, const std::string &output, std::ostream &out,
                 std::ostream &err);

}  // namespace kivdict::tool
