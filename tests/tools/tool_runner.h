// Runs the built kivdict program with arguments (no shell in between) and
// collects its exit code, standard output and standard error; or starts it
// under the conditions of a ChildOptions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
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
  ToolRun run;
  run.exitCode = RunProgram(KIVDICT_TOOL_PATH, args, outPath, errPath);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  return run;
}

// The tool in a child process, options.program set to it.
inline Child StartTool(ChildOptions options) {
  options.program = KIVDICT_TOOL_PATH;
  return StartChild(options);
}
inline ChildEnd WaitTool(const Child &child) { return WaitChild(child); }

}  // namespace kivdict::test
