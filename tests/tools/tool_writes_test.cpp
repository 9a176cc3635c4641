// No write of the tool loses data: a write that fails half way (a file-size
// limit, a full device, a directory it may not write), a bad source, a
// signal in the middle of pack, an output that is the source or not a
// dictionary file all leave the old file as it was and no temporary file
// behind, and every failure is a message and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tool_runner.h"

namespace kivdict::test {
namespace {

namespace fs = std::filesystem;

// A source of count records whose dictionary file is about 180 bytes a record.
std::string BigSource(std::size_t count) {
  std::string text = "{\"version\": 2, \"number\": 1, \"name\": \"gross\"}\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "{\"headword\": \"Wort" + std::to_string(i) + "\", \"entries\": [{\"num0\": " +
            std::to_string(i) + ", \"text1\": \"" + std::string(150, 'a') + "\"}]}\n";
  }
  return text;
}

const std::string kSmallSource =
    "{\"headword\": \"Haus\", \"entries\": [{\"num0\": 1, \"text1\": \"Haus\"}]}\n";

class ToolWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("small.jsonl"), kSmallSource));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("big.jsonl"), BigSource(2000)));
    // The file that every failing write must leave as it is.
    const ToolRun old = RunTool({"pack", dir_.File("small.jsonl"), dir_.File("out.kdd")});
    ASSERT_EQ(old.exitCode, 0) << old.err;
    old_ = ReadFileText(dir_.File("out.kdd"));
    ASSERT_FALSE(old_.empty());
  }

  // Files of the directory whose names begin with a dot: temporary files.
  std::vector<std::string> Leftovers(const std::string &directory = "") const {
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(directory.empty() ? dir_.path() : directory)) {
      const std::string name = item.path().filename().string();
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }

  void ExpectOldOutput() const {
    EXPECT_EQ(ReadFileText(dir_.File("out.kdd")), old_);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }

  ChildEnd Run(ChildOptions options, std::string *err) const {
    options.stderrPath = dir_.File("stderr.txt");
    const ChildEnd end = WaitTool(StartTool(options));
    *err = ReadFileText(options.stderrPath);
    fs::remove(options.stderrPath);
    return end;
  }

  ScratchDir dir_;
  std::string old_;
};

TEST_F(ToolWrites, AFileThatCannotGrowLeavesTheOldOneAndNoTemporaryFile) {
  ChildOptions options;
  options.args = {"pack", dir_.File("big.jsonl"), dir_.File("out.kdd")};
  options.fileSizeLimit = 64 * 1024;
  std::string err;
  ChildEnd end = Run(options, &err);
  EXPECT_EQ(end.exitCode, 1) << err;
  EXPECT_TRUE(Contains(err, "kivdict: cannot write \"" + dir_.File("out.kdd") +
                                "\": File too large; the old file is left as it was"))
      << err;
  ExpectOldOutput();

  // dump into a file: the same.
  ASSERT_EQ(RunTool({"pack", dir_.File("big.jsonl"), dir_.File("big.kdd")}).exitCode, 0);
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("dump.jsonl"), kSmallSource));
  options.args = {"dump", dir_.File("big.kdd"), dir_.File("dump.jsonl")};
  end = Run(options, &err);
  EXPECT_EQ(end.exitCode, 1) << err;
  EXPECT_TRUE(Contains(err, "File too large")) << err;
  EXPECT_EQ(ReadFileText(dir_.File("dump.jsonl")), kSmallSource);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolWrites, AFullStandardOutputIsAFailure) {
  const std::string pattern = dir_.path() + "/*.kdd";
  const std::vector<std::vector<std::string>> commands = {
      {"dump", dir_.File("out.kdd")},
      {"dump", dir_.File("out.kdd"), "-", "--format", "csv"},
      {"info", pattern},
      {"info", "--json", pattern},
      {"lookup", pattern, "Haus"},
      {"lookup", "--json", pattern, "Haus"},
      {"check", pattern},
      {"check", "--json", pattern},
      {"--version"},
      {"--help"},
      {"pack", dir_.File("small.jsonl"), dir_.File("again.kdd")},  // its summary line
  };
  for (const std::vector<std::string> &args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ChildOptions options;
    options.args = args;
    options.stdoutPath = "/dev/full";
    std::string err;
    const ChildEnd end = Run(options, &err);
    EXPECT_EQ(end.exitCode, 1) << err;
    EXPECT_TRUE(Contains(err, "kivdict: cannot write standard output: No space left on device"))
        << err;
  }
  // A device as OUTPUT is written to directly, and checked all the same.
  const ToolRun device = RunTool({"pack", dir_.File("small.jsonl"), "/dev/full"});
  EXPECT_EQ(device.exitCode, 1);
  EXPECT_TRUE(Contains(device.err, "cannot write \"/dev/full\": No space left on device"))
      << device.err;
}

TEST_F(ToolWrites, ABadSourceOrAStrictWarningLeavesTheOldOutput) {
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("bad.jsonl"), kSmallSource + "{\"headword\": }\n"));
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("warn.jsonl"),
                                    "{\"headword\": \"a\", \"entries\": [{\"num2\": 70000}]}\n"));
  const ToolRun bad = RunTool({"pack", dir_.File("bad.jsonl"), dir_.File("out.kdd")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(Contains(bad.err, "bad.jsonl:2:")) << bad.err;
  ExpectOldOutput();

  const ToolRun strict = RunTool({"pack", "--strict", dir_.File("warn.jsonl"), dir_.File("out.kdd")});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_TRUE(Contains(strict.err, "warn.jsonl:1: warning: num2 of entry 1 is 70000")) << strict.err;
  EXPECT_TRUE(Contains(strict.err, "1 warning with --strict: \"" + dir_.File("out.kdd") +
                                       "\" is not written"))
      << strict.err;
  ExpectOldOutput();
}

TEST_F(ToolWrites, ADirectoryThatCannotBeWrittenLeavesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  const std::string locked = dir_.File("locked");
  fs::create_directory(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const ToolRun run = RunTool({"pack", dir_.File("small.jsonl"), locked + "/out.kdd"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "Permission denied")) << run.err;
  EXPECT_TRUE(fs::is_empty(locked));
  ::chmod(locked.c_str(), 0755);
}

TEST_F(ToolWrites, ASignalDuringPackRemovesTheTemporaryFile) {
  const std::string big = BigSource(2000);
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    ChildOptions options;
    options.args = {"pack", "-", dir_.File("out.kdd")};
    options.pipeStdin = true;
    options.stderrPath = dir_.File("stderr.txt");
    const Child child = StartTool(options);
    ASSERT_GT(child.pid, 0);
    // Half the source; the tool has made its temporary file and waits for
    // the rest.
    ASSERT_EQ(::write(child.stdinFd, big.data(), big.size() / 2),
              static_cast<ssize_t>(big.size() / 2));
    EXPECT_TRUE(WaitFor([&] { return Leftovers().size() == 1; }));
    ASSERT_EQ(::kill(child.pid, signalNumber), 0);
    const ChildEnd end = WaitTool(child);
    ::close(child.stdinFd);
    EXPECT_EQ(end.signal, signalNumber);
    fs::remove(dir_.File("stderr.txt"));
    ExpectOldOutput();
  }
}

TEST_F(ToolWrites, TheSourceIsNeverReplaced) {
  const std::string source = dir_.File("small.jsonl");
  fs::create_symlink(source, dir_.File("link.jsonl"));
  fs::create_hard_link(source, dir_.File("hard.jsonl"));
  for (const std::string &output : {source, dir_.File("link.jsonl"), dir_.File("hard.jsonl")}) {
    const ToolRun run = RunTool({"pack", source, output});
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_TRUE(Contains(run.err, "SOURCE and OUTPUT are the same file")) << run.err;
  }
  // The source on standard input.
  ChildOptions options;
  options.args = {"pack", "-", dir_.File("link.jsonl")};
  options.stdinPath = source;
  std::string err;
  EXPECT_EQ(Run(options, &err).exitCode, 1);
  EXPECT_TRUE(Contains(err, "SOURCE and OUTPUT are the same file")) << err;
  EXPECT_EQ(ReadFileText(source), kSmallSource);

  const ToolRun dump = RunTool({"dump", dir_.File("out.kdd"), dir_.File("out.kdd")});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_TRUE(Contains(dump.err, "FILE and OUTPUT are the same file")) << dump.err;
  ExpectOldOutput();
}

TEST_F(ToolWrites, AnOutputThatIsNotADictionaryOfThisKeyNeedsForce) {
  const std::string text = dir_.File("notes.txt");
  ASSERT_TRUE(DictSource_WriteBytes(text, "my notes\n"));
  const ToolRun refused = RunTool({"pack", dir_.File("small.jsonl"), text});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "exists and is not a dictionary file of this key, so pack "
                                    "does not replace it; use --force"))
      << refused.err;
  EXPECT_EQ(ReadFileText(text), "my notes\n");
  const ToolRun forced = RunTool({"pack", "--force", dir_.File("small.jsonl"), text});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadFileText(text), old_);

  // Swapped arguments: the hint, and neither file changes.
  const ToolRun swapped = RunTool({"pack", dir_.File("out.kdd"), dir_.File("small.jsonl")});
  EXPECT_EQ(swapped.exitCode, 1);
  EXPECT_TRUE(Contains(swapped.err, "it looks like a source: are SOURCE and OUTPUT swapped?"))
      << swapped.err;
  const ToolRun swappedForced =
      RunTool({"pack", "--force", dir_.File("out.kdd"), dir_.File("small.jsonl")});
  EXPECT_EQ(swappedForced.exitCode, 1);
  EXPECT_TRUE(Contains(swappedForced.err, "is a dictionary file, not a source; the arguments "
                                          "are pack SOURCE OUTPUT (are they swapped?)"))
      << swappedForced.err;
  EXPECT_EQ(ReadFileText(dir_.File("small.jsonl")), kSmallSource);

  // An empty file holds nothing to lose; dump does not write source over a
  // dictionary file.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("empty.kdd"), ""));
  EXPECT_EQ(RunTool({"pack", dir_.File("small.jsonl"), dir_.File("empty.kdd")}).exitCode, 0);
  const ToolRun dump = RunTool({"dump", dir_.File("empty.kdd"), dir_.File("out.kdd")});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_TRUE(Contains(dump.err, "is a dictionary file, so dump does not replace it")) << dump.err;
  ExpectOldOutput();
}

TEST_F(ToolWrites, AReplacedFileKeepsItsLinksAndPermissions) {
  const std::string output = dir_.File("out.kdd");
  ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
  fs::create_symlink(output, dir_.File("link.kdd"));
  const ToolRun run = RunTool({"pack", "--quiet", dir_.File("big.jsonl"), dir_.File("link.kdd")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_symlink(dir_.File("link.kdd")));
  EXPECT_NE(ReadFileText(output), old_);
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kivdict::test
