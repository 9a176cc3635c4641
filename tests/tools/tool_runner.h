// Runs the built kivdict program with arguments (no shell in between) and
// collects its exit code, standard output and standard error; or starts it
// under the conditions of a ChildOptions. A cross build (linux-aarch64) runs
// it under the emulator that CMake runs the build's programs under
// (CMAKE_CROSSCOMPILING_EMULATOR, which tests/tools/tests.cmake writes into
// tool_emulator.h), so that no binfmt registration is asked of the machine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/test_paths.h"

#if defined(KIVDICT_TOOL_EMULATOR_HEADER)
#include "tool_emulator.h"
#endif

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

// The command line that runs the tool with args: the tool, or the emulator
// with the tool as its first argument.
inline std::vector<std::string> ToolCommand(const std::vector<std::string> &args) {
  std::vector<std::string> command;
#if defined(KIVDICT_TOOL_EMULATOR_HEADER)
  command = KIVDICT_TOOL_EMULATOR;
#endif
  command.push_back(KIVDICT_TOOL_PATH);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

inline ToolRun RunTool(const std::vector<std::string> &args) {
  ScratchDir scratch;
  const std::string outPath = scratch.File("stdout");
  const std::string errPath = scratch.File("stderr");
  std::vector<std::string> command = ToolCommand(args);
  const std::string program = command.front();
  command.erase(command.begin());
  ToolRun run;
  run.exitCode = RunProgram(program, command, outPath, errPath);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  return run;
}

// The tool in a child process, options.program (and with an emulator the
// first of options.args) set to it.
inline Child StartTool(ChildOptions options) {
  options.args = ToolCommand(options.args);
  options.program = options.args.front();
  options.args.erase(options.args.begin());
  return StartChild(options);
}
inline ChildEnd WaitTool(const Child &child) { return WaitChild(child); }

}  // namespace kivdict::test
