// No write of the tool loses data: a write that fails half way (a file-size
// limit, a full device, a directory it may not write), a bad or empty
// source, a signal in the middle of pack, an output that is the source, not
// a dictionary file (pack) or not a source (dump), a standard output that is
// an input all leave the old file as it was and no temporary file behind,
// and every failure is a message and exit status 1. A replaced file keeps
// its owner and group, and an output name of the longest length is written.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tool_runner.h"
#include "tools/command_support.h"
#include "tools/file_output.h"
#include "tools/utf8.h"

namespace kivdict::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// A source of count records whose dictionary file is about 180 bytes a record.
std::string BigSource(std::size_t count) {
  // The header line comes first, then one line per record. The 150 letters in text1 give the file
  // its bulk, so that a size limit or a half-sent input falls in the middle of the work.
  std::string text = "{\"version\": 2, \"number\": 1, \"name\": \"gross\"}\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "{\"headword\": \"Wort" + std::to_string(i) + "\", \"entries\": [{\"num0\": " +
            std::to_string(i) + ", \"text1\": \"" + std::string(150, 'a') + "\"}]}\n";
  }
  return text;
}

// Written just as dump writes it, so a packed and dumped copy can be compared with it byte by
// byte.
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
    // Also serves as the expected result of later packs: the same source gives the same bytes.
    old_ = ReadFileText(dir_.File("out.kdd"));
    ASSERT_FALSE(old_.empty());
  }

  // Files of the directory whose names begin with a dot: temporary files.
  std::vector<std::string> Leftovers(const std::string &directory = "") const {
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(directory.empty() ? dir_.path() : directory)) {
      const std::string name = item.path().filename().string();
      // The iterator leaves out "." and "..", so a leading dot marks nothing but real files, and
      // the tests' own files have names without one.
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }

  // Checks both halves of the promise at once. A test that puts further files into the directory
  // must not begin their names with a dot, or this fails.
  void ExpectOldOutput() const {
    EXPECT_EQ(ReadFileText(dir_.File("out.kdd")), old_);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }

  // Takes the options by value, so the path set here does not reach the caller's copy. The error
  // text is read after the wait, when the child can add nothing more.
  ChildEnd Run(ChildOptions options, std::string *err) const {
    options.stderrPath = dir_.File("stderr.txt");
    const ChildEnd end = WaitTool(StartTool(options));
    *err = ReadFileText(options.stderrPath);
    // Removed so that the next run's messages cannot be mixed with these.
    fs::remove(options.stderrPath);
    return end;
  }

  ScratchDir dir_;
  std::string old_;
};

TEST_F(ToolWrites, AFileThatCannotGrowLeavesTheOldOneAndNoTemporaryFile) {
  // Packed without a limit, as the input for the dump further down.
  ASSERT_EQ(RunTool({"pack", dir_.File("big.jsonl"), dir_.File("big.kdd")}).exitCode, 0);
  // The old file must itself be a source; otherwise dump would refuse to replace it and never
  // reach the write that is meant to fail.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("dump.jsonl"), kSmallSource));
  // SIGXFSZ at its default, as a shell's ulimit -f leaves it, would kill the
  // tool half way through its temporary file; the tool ignores it itself.
  for (const bool signalIgnored : {true, false}) {
    SCOPED_TRACE(signalIgnored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    ChildOptions options;
    options.args = {"pack", dir_.File("big.jsonl"), dir_.File("out.kdd")};
    // 2000 records of about 180 bytes make some 360,000 bytes, well above these 65,536, so the
    // limit strikes while the file is being written.
    options.fileSizeLimit = 64 * 1024;
    options.fileSizeSignalIgnored = signalIgnored;
    std::string err;
    ChildEnd end = Run(options, &err);
    // A signal of 0 means that the tool ended by itself; a kill by SIGXFSZ would show here.
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 1) << err;
    EXPECT_THAT(err, HasSubstr("kivdict: cannot write \"" + dir_.File("out.kdd") +
                               "\": File too large; the old file is left as it was"))
        << err;
    ExpectOldOutput();

    // dump into a file: the same.
    options.args = {"dump", dir_.File("big.kdd"), dir_.File("dump.jsonl")};
    // The options still hold the size limit and the signal setting from the pack above; just the
    // arguments are new.
    end = Run(options, &err);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 1) << err;
    EXPECT_THAT(err, HasSubstr("File too large"));
    EXPECT_EQ(ReadFileText(dir_.File("dump.jsonl")), kSmallSource);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(ToolWrites, AFullStandardOutputIsAFailure) {
  const std::string pattern = dir_.path() + "/*.kdd";
  // Each way of printing has its own entry, with and without JSON. pack stands last because its
  // new file would match the pattern of the others.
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
    // The device accepts being opened but answers writes with "no space", so the failure appears
    // only once output is really written.
    options.stdoutPath = "/dev/full";
    std::string err;
    const ChildEnd end = Run(options, &err);
    EXPECT_EQ(end.exitCode, 1) << err;
    EXPECT_THAT(err, HasSubstr("kivdict: cannot write standard output: No space left on device"));
  }
  // A device as OUTPUT is written to directly, and checked all the same.
  const ToolRun device = RunTool({"pack", dir_.File("small.jsonl"), "/dev/full"});
  // Standard output is an ordinary file in this run, so the error can only come from OUTPUT.
  EXPECT_EQ(device.exitCode, 1);
  EXPECT_THAT(device.err, HasSubstr("cannot write \"/dev/full\": No space left on device"));
}

TEST_F(ToolWrites, ABadSourceOrAStrictWarningLeavesTheOldOutput) {
  // The first line is good and the second broken, so the tool has already taken in a record when
  // it has to give up.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("bad.jsonl"), kSmallSource + "{\"headword\": }\n"));
  // The value 70000 brings a warning, not an error; it is --strict that turns the warning into a
  // refusal.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("warn.jsonl"),
                                    "{\"headword\": \"a\", \"entries\": [{\"num2\": 70000}]}\n"));
  const ToolRun bad = RunTool({"pack", dir_.File("bad.jsonl"), dir_.File("out.kdd")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("bad.jsonl:2:"));
  ExpectOldOutput();

  const ToolRun strict = RunTool({"pack", "--strict", dir_.File("warn.jsonl"), dir_.File("out.kdd")});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_THAT(strict.err, HasSubstr("warn.jsonl:1: warning: num2 of entry 1 is 70000"));
  EXPECT_THAT(strict.err, HasSubstr("1 warning with --strict: \"" + dir_.File("out.kdd") +
                                    "\" is not written"));
  ExpectOldOutput();
}

TEST_F(ToolWrites, ADirectoryThatCannotBeWrittenLeavesNothing) {
  // Permission bits do not hold root back, so the pack would succeed and the test would fail for
  // no fault of the tool.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  const std::string locked = dir_.File("locked");
  fs::create_directory(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const ToolRun run = RunTool({"pack", dir_.File("small.jsonl"), locked + "/out.kdd"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("Permission denied"));
  // Stricter than Leftovers: neither a temporary file nor an output under its final name may be
  // there.
  EXPECT_TRUE(fs::is_empty(locked));
  ::chmod(locked.c_str(), 0755);
}

TEST_F(ToolWrites, ASignalDuringPackRemovesTheTemporaryFile) {
  const std::string big = BigSource(2000);
  // Up to the middle of a line: the source as far as it came is broken.
  const std::size_t half = big.find('\n', big.size() / 2) + 10;
  struct Case {
    int signalNumber;
    // Instead of a kill: the end of the input, whose error message then
    // goes to a standard error that nobody reads (pack ... 2>&1 | head -2).
    bool fromBrokenStderr;
  };
  // SIGPIPE is the odd one: it is not sent by the test but arises when the tool writes its error
  // message into the broken pipe.
  for (const Case &c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGUSR1, false},
                        Case{SIGALRM, false}, Case{SIGPIPE, true}}) {
    SCOPED_TRACE(strsignal(c.signalNumber));
    ChildOptions options;
    options.args = {"pack", "-", dir_.File("out.kdd")};
    // The open pipe keeps the tool waiting for more input, which holds it in the middle of its
    // work for as long as the test needs.
    options.pipeStdin = true;
    options.stderrBrokenPipe = c.fromBrokenStderr;
    options.stderrPath = dir_.File("stderr.txt");
    const Child child = StartTool(options);
    ASSERT_GT(child.pid, 0);
    // Half the source; the tool has made its temporary file and waits for
    // the rest.
    ASSERT_EQ(::write(child.stdinFd, big.data(), half), static_cast<ssize_t>(half));
    // Without this wait the signal could arrive before the temporary file exists, and finding none
    // afterwards would prove nothing.
    EXPECT_TRUE(WaitFor([&] { return Leftovers().size() == 1; }));
    if (c.fromBrokenStderr) {
      ::close(child.stdinFd);
    } else {
      ASSERT_EQ(::kill(child.pid, c.signalNumber), 0);
    }
    const ChildEnd end = WaitTool(child);
    // Closed only after the child has ended. Closing it earlier would end the input, and the tool
    // might stop over the broken source before the signal takes effect.
    if (!c.fromBrokenStderr) ::close(child.stdinFd);
    // The tool must die of the signal itself and not exit with a status, so the process that
    // started it can still see the cause.
    EXPECT_EQ(end.signal, c.signalNumber);
    fs::remove(dir_.File("stderr.txt"));
    ExpectOldOutput();
  }
}

TEST_F(ToolWrites, TheSourceIsNeverReplaced) {
  const std::string source = dir_.File("small.jsonl");
  fs::create_symlink(source, dir_.File("link.jsonl"));
  fs::create_hard_link(source, dir_.File("hard.jsonl"));
  // The same file under three names. Resolving symbolic links would settle the first two, but a
  // hard link is a second real name, so it takes the identity of the file and not its path.
  for (const std::string &output : {source, dir_.File("link.jsonl"), dir_.File("hard.jsonl")}) {
    const ToolRun run = RunTool({"pack", source, output});
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_THAT(run.err, HasSubstr("SOURCE and OUTPUT are the same file"));
  }
  // The source on standard input.
  ChildOptions options;
  // The source has no path on the command line here, so the tool can only compare the open
  // standard input with the file behind OUTPUT.
  options.args = {"pack", "-", dir_.File("link.jsonl")};
  options.stdinPath = source;
  std::string err;
  EXPECT_EQ(Run(options, &err).exitCode, 1);
  EXPECT_THAT(err, HasSubstr("SOURCE and OUTPUT are the same file"));
  EXPECT_EQ(ReadFileText(source), kSmallSource);

  const ToolRun dump = RunTool({"dump", dir_.File("out.kdd"), dir_.File("out.kdd")});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_THAT(dump.err, HasSubstr("FILE and OUTPUT are the same file"));
  ExpectOldOutput();
}

TEST_F(ToolWrites, AnOutputThatIsNotADictionaryOfThisKeyNeedsForce) {
  const std::string text = dir_.File("notes.txt");
  ASSERT_TRUE(DictSource_WriteBytes(text, "my notes\n"));
  const ToolRun refused = RunTool({"pack", dir_.File("small.jsonl"), text});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("exists and is not a dictionary file of this key, so pack "
                                     "does not replace it; use --force"))
      << refused.err;
  EXPECT_EQ(ReadFileText(text), "my notes\n");
  const ToolRun forced = RunTool({"pack", "--force", dir_.File("small.jsonl"), text});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // The forced pack gives the very bytes of out.kdd, as both come from small.jsonl.
  EXPECT_EQ(ReadFileText(text), old_);

  // Swapped arguments: the hint, and neither file changes.
  const ToolRun swapped = RunTool({"pack", dir_.File("out.kdd"), dir_.File("small.jsonl")});
  EXPECT_EQ(swapped.exitCode, 1);
  EXPECT_THAT(swapped.err, HasSubstr("it looks like a source: are SOURCE and OUTPUT swapped?"));
  // --force lifts the check of OUTPUT but not that of SOURCE: the dictionary file is still
  // recognised as no source, so the swapped call cannot destroy the real one.
  const ToolRun swappedForced =
      RunTool({"pack", "--force", dir_.File("out.kdd"), dir_.File("small.jsonl")});
  EXPECT_EQ(swappedForced.exitCode, 1);
  EXPECT_THAT(swappedForced.err, HasSubstr("is a dictionary file, not a source; the arguments "
                                           "are pack SOURCE OUTPUT (are they swapped?)"))
      << swappedForced.err;
  EXPECT_EQ(ReadFileText(dir_.File("small.jsonl")), kSmallSource);

  // An empty file holds nothing to lose; dump does not write source over a
  // dictionary file.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("empty.kdd"), ""));
  // No --force is needed, and the pack turns the empty file into a valid dictionary, which the
  // dump in the next line needs as its input.
  EXPECT_EQ(RunTool({"pack", dir_.File("small.jsonl"), dir_.File("empty.kdd")}).exitCode, 0);
  const ToolRun dump = RunTool({"dump", dir_.File("empty.kdd"), dir_.File("out.kdd")});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_THAT(dump.err, HasSubstr("is a dictionary file, so dump does not replace it"));
  ExpectOldOutput();
}

TEST_F(ToolWrites, AReplacedFileKeepsItsLinksAndPermissions) {
  const std::string output = dir_.File("out.kdd");
  // A mode that a newly created file would hardly get by itself, so finding it afterwards shows
  // that it was carried over.
  ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
  fs::create_symlink(output, dir_.File("link.kdd"));
  const ToolRun run = RunTool({"pack", "--quiet", dir_.File("big.jsonl"), dir_.File("link.kdd")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Replacing the name that was given would put a regular file in place of the link and leave the
  // real output old; the check after this one sees that the target changed.
  EXPECT_TRUE(fs::is_symlink(dir_.File("link.kdd")));
  EXPECT_NE(ReadFileText(output), old_);
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  // The mask drops the file type and keeps the permissions with the set-user, set-group and sticky
  // bits, so none of these may appear either.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolWrites, AnEmptySourceReplacesNothingUnlessAllowed) {
  // What a failed step before pack leaves: nothing, blank lines, a sheet
  // with its column row only.
  const std::vector<std::pair<std::string, std::string>> empties = {
      {"empty.jsonl", ""}, {"blank.jsonl", "\n  \n"}, {"columns.csv", "headword,num0,text1\n"}};
  for (const auto &[name, text] : empties) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File(name), text));
    const ToolRun run = RunTool({"pack", dir_.File(name), dir_.File("out.kdd")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("kivdict: \"" + dir_.File(name) +
                                   "\" holds no record (and no header), so pack writes "
                                   "nothing; use --allow-empty"))
        << run.err;
    ExpectOldOutput();
  }
  // A pipeline whose first command failed: standard input ends at once.
  ChildOptions options;
  options.args = {"pack", "-", dir_.File("out.kdd")};
  // The pipe is closed without a byte written, and the message then names the source "<stdin>", as
  // there is no path.
  options.pipeStdin = true;
  options.stderrPath = dir_.File("stderr.txt");
  const Child child = StartTool(options);
  ::close(child.stdinFd);
  EXPECT_EQ(WaitTool(child).exitCode, 1);
  EXPECT_THAT(ReadFileText(options.stderrPath), HasSubstr("\"<stdin>\" holds no record"));
  fs::remove(options.stderrPath);
  ExpectOldOutput();

  // A header is something to write; --allow-empty writes an empty dictionary.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("header.jsonl"), "{\"version\": 2, \"number\": 7}\n"));
  // In a sheet the header fields stand as rows of their own above the row of column names.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("header.csv"), "version,2\nnumber,7\nheadword,num0\n"));
  for (const char *name : {"header.jsonl", "header.csv"}) {
    const ToolRun header = RunTool({"pack", dir_.File(name), dir_.File("out.kdd")});
    EXPECT_EQ(header.exitCode, 0) << header.err;
    // The stored header accounts for the 16 bytes between these 48 and the 32 of the empty
    // dictionary below.
    EXPECT_THAT(header.out, HasSubstr(": 0 records, 0 entries, 48 bytes"));
  }
  const ToolRun allowed =
      RunTool({"pack", "--allow-empty", dir_.File("empty.jsonl"), dir_.File("out.kdd")});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  EXPECT_THAT(allowed.out, HasSubstr(": 0 records, 0 entries, 32 bytes"));
  // The size in the summary and the size on disk must agree, and the old dictionary has really
  // been replaced.
  EXPECT_EQ(ReadFileText(dir_.File("out.kdd")).size(), 32u);
}

TEST(ToolSourceSniffing, TheFirstBytesOfASourceAreTold) {
  // A source may open with a byte order mark and blanks, with a brace, or with a known field name,
  // quoted or not, that ends at a comma, a tab or the end of the bytes. The last case ends inside
  // a character, which is allowed because only the beginning of a file is looked at.
  const std::vector<std::string> sources = {
      "{\"headword\": \"Haus\"}\n",
      "\xEF\xBB\xBF \r\n{",
      "headword,num0\n",
      "headword\tnum0\ttext1",
      "\"headword\",\"num0\"",
      "version,2\nnumber,7\n",
      "number,7",
      "name,K\xC3\xBC" "che\n",
      "description\t",
      "headword",
      "{\"headword\": \"K\xC3",  // a character cut by the end of what was read
  };
  for (const std::string &bytes : sources) {
    EXPECT_TRUE(tool::StartsLikeSource(bytes)) << tool::Utf8_Printable(bytes);
  }
  // Near misses: nothing but blanks, a longer word that begins with a known name, a quote that is
  // never closed, a zero byte inside. "\xC3" followed by "x" is refused although the same byte at
  // the very end is accepted, since more bytes could still complete it there.
  const std::vector<std::string> others = {
      "",
      " \n\t",
      "my notes\n",
      "headwords,num0\n",
      "names,email\n",
      "\"headword,num0",
      std::string("{\"headword\": \"a\0\"}", 19),
      "headword,K\xE4se\n",     // Latin-1 inside
      "headword,K\xC3x",        // a broken sequence, not a cut one
      "\x9A\x1F{headword,",     // random bytes
  };
  // The bytes may be malformed, so the message shows them in printable form.
  for (const std::string &bytes : others) {
    EXPECT_FALSE(tool::StartsLikeSource(bytes)) << tool::Utf8_Printable(bytes);
  }
}

TEST_F(ToolWrites, DumpReplacesOnlyAnEmptyFileOrASource) {
  // A dictionary file of another key: bytes that look random.
  std::mt19937 random(7);
  // As long as a real dictionary file, so the size gives no hint and the contents must decide.
  std::string foreign(old_.size(), '\0');
  for (char &c : foreign) c = static_cast<char>(random() & 0xFF);
  const std::string sheet = "name,Alt\nheadword,num0\n\"alt\",1\n";
  // A source of more than the 4 KiB that dump reads, with a character cut
  // at the end of them.
  std::string longSource = "{\"headword\": \"" + std::string(4095 - 14, 'a') + "\xC3\xA4\"}\n";
  struct Case {
    std::string name;
    std::string bytes;
    bool replaced;
  };
  // In long.jsonl the opening of 14 bytes and 4081 letters make 4095, so the first byte of "ä" is
  // the 4096th and its second is left unread. Taking that for broken UTF-8 would refuse a good
  // source.
  const std::vector<Case> cases = {
      {"other.kdd", foreign, false},         {"notes.txt", "my notes\n", false},
      {"nul.jsonl", std::string("{\0}", 3), false}, {"old.jsonl", kSmallSource, true},
      {"old.csv", sheet, true},              {"long.jsonl", longSource, true},
      {"empty.txt", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    ASSERT_TRUE(DictSource_WriteBytes(path, c.bytes));
    const ToolRun run = RunTool({"dump", dir_.File("out.kdd"), path});
    // The format is named here, while the run above takes it from the file name: CSV for ".csv"
    // and JSON Lines for the other names, even ".kdd" and ".txt".
    const ToolRun expected = RunTool({"dump", "--format", c.name.ends_with(".csv") ? "csv" : "jsonl",
                                      dir_.File("out.kdd")});
    if (c.replaced) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadFileText(path), expected.out);
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_THAT(run.err, HasSubstr("kivdict: \"" + path +
                                     "\" exists and is not a source (JSON Lines, CSV or "
                                     "TSV), so dump does not replace it; use --force"))
          << run.err;
      // Compared with the bytes put there at the start, so a refusal must come before the file is
      // opened for truncation.
      EXPECT_EQ(ReadFileText(path), c.bytes);
      const ToolRun forced = RunTool({"dump", "--force", dir_.File("out.kdd"), path});
      EXPECT_EQ(forced.exitCode, 0) << forced.err;
      EXPECT_EQ(ReadFileText(path), expected.out);
    }
  }
  ExpectOldOutput();
}

TEST_F(ToolWrites, AStandardOutputThatIsAnInputIsRefused) {
  const std::string out = dir_.File("out.kdd");
  const std::string source = dir_.File("small.jsonl");
  const std::string pattern = dir_.path() + "/*.kdd";
  // A second dictionary in a directory of its own, for the check case whose first pattern is
  // harmless and whose second holds the output file.
  fs::create_directory(dir_.File("more"));
  ASSERT_EQ(RunTool({"pack", source, dir_.File("more/a.kdd")}).exitCode, 0);
  // The two ways of opening do different harm. Appending makes the input grow behind its end,
  // while O_RDWR starts at offset 0 and writes over its beginning. Neither truncates, so the file
  // is still whole when the tool starts and can be saved by refusing.
  struct Case {
    std::vector<std::string> args;
    std::string stdoutPath;
    int flags;  // kivdict ... >> X, or ... 1<> X
    std::string message;
  };
  const std::string dumpOut = "standard output is \"" + out + "\", which is also an input of ";
  const std::vector<Case> cases = {
      {{"dump", out}, out, O_WRONLY | O_APPEND, dumpOut + "dump; it writes nothing"},
      {{"dump", out, "-"}, out, O_RDWR, dumpOut + "dump"},
      {{"dump", out, dir_.File("new.jsonl")}, out, O_WRONLY | O_APPEND, dumpOut + "dump"},
      {{"info", pattern}, out, O_RDWR, dumpOut + "info"},
      {{"lookup", "--json", pattern, "Haus"}, out, O_WRONLY | O_APPEND, dumpOut + "lookup"},
      // The second pattern holds it: the first one's table is not printed.
      {{"check", dir_.path() + "/more/*.kdd", pattern}, out, O_WRONLY | O_APPEND,
       dumpOut + "check"},
      {{"check", "--json", pattern}, out, O_RDWR, dumpOut + "check"},
      {{"pack", source, out}, out, O_WRONLY | O_APPEND, dumpOut + "pack"},
      {{"pack", source, dir_.File("new.kdd")}, source, O_WRONLY | O_APPEND,
       "standard output is \"" + source + "\", which is also an input of pack"},
      {{"pack", "-", dir_.File("new.kdd")}, source, O_WRONLY | O_APPEND,
       "standard output is the file on standard input, which is also an input of pack"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ChildOptions options;
    options.args = c.args;
    // Set for all cases, though it matters for the one whose SOURCE is "-".
    options.stdinPath = source;
    options.stdoutPath = c.stdoutPath;
    options.stdoutFlags = c.flags;
    std::string err;
    EXPECT_EQ(Run(options, &err).exitCode, 1) << err;
    EXPECT_THAT(err, HasSubstr("kivdict: " + c.message));
    EXPECT_EQ(ReadFileText(source), kSmallSource);
    // The refusal must come before any output is created, also where OUTPUT is a different and
    // harmless file.
    EXPECT_FALSE(fs::exists(dir_.File("new.kdd")));
    EXPECT_FALSE(fs::exists(dir_.File("new.jsonl")));
    ExpectOldOutput();
  }
}

// "user:group" as the tool names them.
std::string OwnerText(uid_t user, gid_t group) {
  // The lookup gives null for a number without an account, and then the number itself is used, as
  // may happen with group 4242 below.
  const passwd *userEntry = ::getpwuid(user);
  const struct group *groupEntry = ::getgrgid(group);
  return (userEntry != nullptr ? std::string(userEntry->pw_name) : std::to_string(user)) + ":" +
         (groupEntry != nullptr ? std::string(groupEntry->gr_name) : std::to_string(group));
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

TEST_F(ToolWrites, AReplacedFileKeepsItsOwnerAndGroup) {
  // Without root the chown below would fail.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give the old file to another user";
  const std::string output = dir_.File("out.kdd");
  ASSERT_EQ(::chown(output.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
  const ToolRun run = RunTool({"pack", dir_.File("big.jsonl"), output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Root can restore the owner, so there is no change of ownership to report; compare the next
  // test, where the note is expected.
  EXPECT_THAT(run.err, Not(HasSubstr("note")));
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(ReadFileText(output), old_);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolWrites, AUserWhoMayNotKeepTheOwnerIsToldWhoOwnsTheFileNow) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test gives the old file to root and runs as nobody";
  // A directory the unprivileged user may write, with a root's file in it.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_.File("shared");
  fs::create_directory(shared);
  // Set apart from the creation, because the umask would take bits away there. The other user must
  // be able to create the temporary file here and rename it over the old one.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const std::string output = shared + "/o.kdd";
  // Just a number: no such group has to exist, since the child is given it directly.
  const gid_t theirs = 4242;  // a group of the user's, the old file's too
  struct Case {
    gid_t oldGroup;
    std::vector<gid_t> groups;  // the user's supplementary groups
    // The group the new file is expected to have.
    gid_t newGroup;             // owner and group, then the group alone
  };
  // First the user is not in the old group 0, so the file ends up with the user's own group. Then
  // the user belongs to 4242 and may pass the file to it, so the owner alone changes.
  for (const Case &c : {Case{0, {}, kNoGroup}, Case{theirs, {theirs}, theirs}}) {
    SCOPED_TRACE(c.oldGroup);
    // Written anew in each round, because the round before leaves the file owned by the
    // unprivileged user.
    ASSERT_TRUE(DictSource_WriteBytes(output, old_));
    ASSERT_EQ(::chown(output.c_str(), 0, c.oldGroup), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0664), 0);
    ChildOptions options;
    options.args = {"pack", dir_.File("big.jsonl"), output};
    options.user = kNobody;
    options.group = kNoGroup;
    options.groups = c.groups;
    std::string err;
    const ChildEnd end = Run(options, &err);
    // Even root may lack the right to change users, for example in a container; that says nothing
    // about the tool, so the test is skipped and not failed.
    if (end.exitCode == kChildCannotChangeUser) GTEST_SKIP() << "cannot become another user";
    ASSERT_EQ(end.exitCode, 0) << err;
    EXPECT_THAT(err, HasSubstr("kivdict: note: \"" + output + "\" now belongs to " +
                               OwnerText(kNobody, c.newGroup) + ", not to " +
                               OwnerText(0, c.oldGroup) + " (only root may give a file away)\n"));
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, c.newGroup);
    // The permissions are kept even where the owner cannot be.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_NE(ReadFileText(output), old_);
    // The temporary file lies beside the output, so this is the directory to search and not the
    // fixture's own.
    EXPECT_EQ(Leftovers(shared), std::vector<std::string>{});
  }
}

TEST(ToolTemporaryName, FitsTheDirectorysNameLimit) {
  // These 15 bytes and the leading dot leave nameMax - 16 for the name: 239 of 255, and 4 of 20,
  // which is why "out.kdd" is cut to "out." in the last case.
  const std::string tail = ".kivdict-XXXXXX";
  // 125 characters of two bytes each, 250 bytes in all; with "k.kdd" they make the longest name of
  // 255.
  const std::string umlauts = [] {
    std::string text;
    for (int i = 0; i < 125; ++i) text += "\xC3\xA4";
    return text;
  }();
  struct Case {
    std::string name;
    long nameMax;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"out.kdd", 255, ".out.kdd" + tail},
      {std::string(255, 'x'), 255, "." + std::string(239, 'x') + tail},
      // 239 bytes end inside the 120th "ä": it goes whole.
      {umlauts + "k.kdd", 255, "." + umlauts.substr(0, 238) + tail},
      // Not UTF-8: cut where the bytes end.
      {std::string(255, '\xE4'), 255, "." + std::string(239, '\xE4') + tail},
      {"out.kdd", 20, ".out." + tail},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tool::Output_TemporaryName(c.name, c.nameMax), c.expected)
        << tool::Utf8_Printable(c.name);
  }
}

TEST_F(ToolWrites, AnOutputNameOfTheLongestLengthIsWritten) {
  std::string name;
  for (int i = 0; i < 125; ++i) name += "\xC3\xA4";
  // 250 bytes and these five reach the limit exactly, so the name with a dot and a random tail
  // added would be too long unless it is shortened.
  name += "k.kdd";
  ASSERT_EQ(name.size(), 255u);
  const std::string output = dir_.File(name);
  ChildOptions options;
  options.args = {"pack", "-", output};
  // Holds the tool in the middle of pack, so its temporary file can be looked at before it is
  // renamed.
  options.pipeStdin = true;
  options.stderrPath = dir_.File("stderr.txt");
  const Child child = StartTool(options);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(WaitFor([&] { return Leftovers().size() == 1; }));
  const std::string temporary = Leftovers().front();
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_TRUE(tool::Utf8_IsValid(temporary)) << tool::Utf8_Printable(temporary);
  // The dot and the first 20 bytes, ten whole "ä". The end of the name is random and cannot be
  // compared.
  EXPECT_EQ(temporary.substr(0, 21), "." + name.substr(0, 20)) << temporary;
  ASSERT_EQ(::write(child.stdinFd, kSmallSource.data(), kSmallSource.size()),
            static_cast<ssize_t>(kSmallSource.size()));
  ::close(child.stdinFd);
  EXPECT_EQ(WaitTool(child).exitCode, 0) << ReadFileText(options.stderrPath);
  EXPECT_EQ(ReadFileText(output), old_);

  // 249 letters and the six characters of ".jsonl" make 255 again, this time for dump.
  const std::string source = dir_.File(std::string(249, 'd') + ".jsonl");
  const ToolRun dump = RunTool({"dump", output, source});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  // Packing and dumping give back the source to the byte.
  EXPECT_EQ(ReadFileText(source), kSmallSource);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kivdict::test
