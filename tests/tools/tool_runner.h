// Runs the built kivdict program with arguments (no shell in between) and
// collects its exit code, standard output and standard error.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/test_paths.h"

namespace kivdict::test {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// True when part stands anywhere in text (a message, an output).
inline bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

inline ToolRun RunTool(const std::vector<std::string> &args) {
  ScratchDir scratch;
  const std::string outPath = scratch.File("stdout");
  const std::string errPath = scratch.File("stderr");
  std::vector<std::string> argv{KIVDICT_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun run;
  run.exitCode = RunProgram(std::move(argv), outPath, errPath);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  return run;
}

}  // namespace kivdict::test
