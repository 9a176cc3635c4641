// dump of a damaged file writes what the library loads from it, as the tool
// is used: damaged file -> dump -> pack gives a file that loads exactly as
// the damaged one does; --strict and a file that fails write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "kivdict/kivdict.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"
#include "tool_runner.h"
#include "tools/commands.h"
#include "tools/source_json.h"

namespace kivdict::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Damages packed dictionary files, runs dump on them and holds the result against what the library
// loads from the same bytes. The fixture packs one good file; its tests cut it or flip single
// bits, and the salvage path then goes dump, pack, load. LoadedContent supplies both ends of that
// comparison: it loads a path, takes the index as text before the clean-up call, and hands the
// load status back through its pointer. The two tests without the fixture compare dump with
// itself: reading inline or not, and writing to a file or to standard output.
std::string LoadedContent(const std::string &path, KivDictStatus *status) {
  *status = DictDB_InitSysDict(path.c_str());
  std::string content = IndexContent();
  DictDB_CleanUpSysDict();
  return content;
}

// Holds the bytes of one good file, from which the tests derive their damaged copies in memory;
// good.kdd itself is not changed.
class ToolDump : public ::testing::Test {
 protected:
  void SetUp() override {
    DictSource source;
    source.header.version = 2;
    source.header.number = 9;
    source.header.name = "Rettung";
    source.header.description = "was sich laden l\xC3\xA4sst";
    // The records vary so that damage can fall on different shapes: r % 3 gives none, one or two
    // entries, and a fifth of the headwords end in a non-ASCII letter. Record 8 has two entries,
    // with num0 80 and 81 and a text6 of 8 bytes; record 40 has one entry whose text6 is set but
    // empty.
    for (int r = 0; r < 150; ++r) {
      DictSourceRecord record{"Wort " + std::to_string(r) + (r % 5 == 0 ? " \xC3\xA4" : ""),
                              true,
                              {}};
      for (int e = 0; e < r % 3; ++e) {
        DictSourceEntry entry;
        entry.num0 = static_cast<std::uint32_t>(r * 10 + e);
        entry.text1 = record.headword;
        entry.text6 = std::string(static_cast<std::size_t>(r % 40), 'x');
        record.entries.push_back(entry);
      }
      source.records.push_back(std::move(record));
    }
    ASSERT_TRUE(
        DictSource_WriteBytes(dir_.File("source.jsonl"), tool::SourceJson_Write(source).text));
    const ToolRun pack = RunTool({"pack", dir_.File("source.jsonl"), dir_.File("good.kdd")});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    good_ = ReadFileText(dir_.File("good.kdd"));
  }

  // Dumps damaged (written to a file first), packs the dump and compares
  // what the two files load.
  void ExpectSalvageLoadsTheSame(const std::string &damaged, const std::string &what) {
    SCOPED_TRACE(what);
    const std::string path = dir_.File("damaged.kdd");
    const std::string dumped = dir_.File("salvage.jsonl");
    const std::string repacked = dir_.File("repacked.kdd");
    // The same names serve for each damaged copy, so the results of the previous one must go
    // first. Otherwise an old salvage.jsonl would break the check that a failed load leaves no
    // output.
    std::remove(dumped.c_str());
    std::remove(repacked.c_str());
    ASSERT_TRUE(DictSource_WriteBytes(path, damaged));
    KivDictStatus status = KIVDICT_OK;
    const std::string loaded = LoadedContent(path, &status);

    const ToolRun dump = RunTool({"dump", path, dumped});
    EXPECT_EQ(dump.exitCode, 1) << dump.err;  // every copy here is damaged or fails
    // The library's own status decides what dump must do. If the load fails there is nothing to
    // salvage, so dump has to name the failure and create no file, and the round trip ends here.
    if (status != KIVDICT_OK) {
      EXPECT_THAT(dump.err, HasSubstr("failed to load (KIVDICT_E_LOAD)"));
      EXPECT_FALSE(std::filesystem::exists(dumped));
      return;
    }
    ++salvaged_;
    EXPECT_THAT(dump.err, HasSubstr(" is damaged: "));
    EXPECT_THAT(dump.err, HasSubstr("kivdict: wrote what the library loads from "));
    const ToolRun pack = RunTool({"pack", dumped, repacked});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    // Starts as a failure, so that the check for KIVDICT_OK below passes only if the load has set
    // it.
    KivDictStatus repackedStatus = KIVDICT_E_LOAD;
    EXPECT_EQ(LoadedContent(repacked, &repackedStatus), loaded);
    EXPECT_EQ(repackedStatus, KIVDICT_OK);
    // And the copy that pack wrote is whole.
    EXPECT_EQ(RunTool({"dump", repacked, "-"}).exitCode, 0);
  }

  ScratchDir dir_;
  std::string good_;
  // Counts the copies that got past the failed-load branch; the salvage test uses it to prove that
  // the round trip was really exercised.
  int salvaged_ = 0;
};

TEST_F(ToolDump, SalvageOfACutOrGarbledFileKeepsExactlyWhatTheLibraryLoads) {
  // From nearly nothing to nearly everything: 16 bytes leave a header that is cut short, and the
  // last two cuts take only the tail.
  for (std::size_t cut : {std::size_t{16}, std::size_t{48}, good_.size() / 3,
                          good_.size() - 16, good_.size() - 5}) {
    ExpectSalvageLoadsTheSame(good_.substr(0, cut), "cut at " + std::to_string(cut));
  }
  // A fixed seed, with the generator's output used directly, picks the same bits for the same file
  // in each run, so a failure can be repeated from the bit number in the trace.
  std::mt19937 random(20261230);
  for (int i = 0; i < 40; ++i) {
    std::string damaged = good_;
    const std::size_t bit = random() % (damaged.size() * 8);
    // Flips exactly one bit and keeps the size: bit 83 is bit 3 of byte 10, so that byte is XORed
    // with 8.
    damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
    ExpectSalvageLoadsTheSame(damaged, "bit " + std::to_string(bit));
  }
  // Of the 45 copies, 5 cut and 40 garbled, at least 31 must load in part. Without this bound the
  // test could pass with nearly all of them taking the early return.
  EXPECT_GT(salvaged_, 30);
}

TEST_F(ToolDump, StrictOrAFailedLoadWritesNothingAndKeepsTheOutput) {
  const std::string output = dir_.File("old.jsonl");
  const std::string old = "{\"headword\": \"alt\"}\n";
  std::string garbled = good_;
  garbled[good_.size() / 2] = static_cast<char>(garbled[good_.size() / 2] ^ 0x10);
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("garbled.kdd"), garbled));
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("empty.kdd"), ""));
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("header.kdd"), good_.substr(0, 16)));
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{"dump", "--strict", dir_.File("garbled.kdd"), output},
       "with --strict, dump writes nothing from a damaged file"},
      {{"dump", dir_.File("empty.kdd"), output}, "it is empty"},
      {{"dump", dir_.File("header.kdd"), output}, "its header is cut short"},
  };
  for (const Case &c : cases) {
    // Puts the old content back before each case, so that a case is judged only by what its own
    // run did to the output.
    ASSERT_TRUE(DictSource_WriteBytes(output, old));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(ReadFileText(output), old) << c.message;
    // The six are source.jsonl and good.kdd from SetUp, the three damaged inputs and old.jsonl. A
    // temporary file left behind would make seven; a new file in this test's directory changes the
    // number too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              6)
        << "something was left beside the output";
  }
  // To standard output, likewise nothing.
  const ToolRun strict = RunTool({"dump", "--strict", dir_.File("garbled.kdd")});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.out, "");
}

// dump reads and writes beside the load, or on the loading thread: the same
// bytes, into a file or standard output, and the same messages and status,
// for a file that spans many of the loader's reads, whole, cut or garbled.
TEST(ToolDumpBeside, TheWorkerWritesWhatTheLoadingThreadWrites) {
  ScratchDir scratch;
  DictSource source;
  // Quotes, a tab and a non-ASCII letter make both output formats deal with special characters.
  // Some records also have an oversized text area (r = 0, 9, 18) or a headword stored without its
  // terminating zero (r = 0, 11, 22).
  for (int r = 0; r < 4000; ++r) {
    DictSourceEntry entry;
    entry.num0 = static_cast<std::uint32_t>(r);
    entry.text1 = "\"" + std::to_string(r) + "\" \xC3\xA4\t";
    entry.text6 = std::string(static_cast<std::size_t>(20 + r % 200), static_cast<char>('a' + r % 26));
    if (r % 9 == 0) entry.textAreaSize = 1000;
    source.records.push_back({"Wort " + std::to_string(r), r % 11 != 0, {entry}});
  }
  const std::string good = DictSource_Encrypt(DictSource_Serialize(source));
  // Six inputs: the whole file, one cut just past the middle, one of 16 bytes, and three with a
  // single bit flipped early, in the middle and near the end.
  std::vector<std::string> files = {good, good.substr(0, good.size() / 2 + 5),
                                    good.substr(0, 16)};
  for (const std::size_t at : {good.size() / 5, good.size() / 2, good.size() - 40}) {
    files.push_back(good);
    files.back()[at] = static_cast<char>(files.back()[at] ^ 0x20);
  }
  const std::string input = scratch.File("in.kdd");
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(DictSource_WriteBytes(input, files[i]));
    for (const char *output : {"out.jsonl", "out.csv", "-"}) {
      SCOPED_TRACE("file " + std::to_string(i) + " into " + output);
      std::string said[2], told[2], written[2];
      int status[2];
      // The flag doubles as the array index: 0 is the run with inlineReading off, 1 the run with
      // it on. Both use the same input and output paths, so messages that name a file can be
      // compared as they stand.
      for (const bool inlineReading : {false, true}) {
        tool::DumpOptions options;
        options.file = input;
        options.output = output == std::string("-") ? output : scratch.File(output);
        options.quiet = true;
        options.inlineReading = inlineReading;
        std::remove(options.output.c_str());
        std::ostringstream out, err;
        status[inlineReading] = tool::Command_Dump(options, out, err);
        said[inlineReading] = out.str();
        told[inlineReading] = err.str();
        if (options.output != "-") written[inlineReading] = ReadFileText(options.output);
      }
      EXPECT_EQ(status[0], status[1]);
      EXPECT_EQ(said[0], said[1]);
      EXPECT_EQ(told[0], told[1]);
      EXPECT_EQ(written[0], written[1]);
      // Two empty results would also be equal, so the whole file must give real output. Its text6
      // values alone come to 478000 bytes, at 20 to 219 each. The sum covers both kinds of output,
      // since the text is in said for "-" and in written for a file.
      if (i == 0) {
        EXPECT_GT(said[0].size() + written[0].size(), 500000u);
      }
    }
  }
}

// Into a file, where dump writes while the file loads, as on standard
// output, where it writes after: the same text and the same notes.
TEST(ToolDumpInto, AFileWritesWhatStandardOutputGets) {
  ScratchDir scratch;
  DictSource source;
  // Its text needs 2 bytes, the "x" and a terminating zero, but its area is 100, which makes dump
  // write a note. In record "b" it follows a default entry, hence "entry 2" in the message
  // expected below.
  DictSourceEntry roomy;
  roomy.text1 = "x";
  roomy.textAreaSize = 100;
  source.records.push_back({"a", false, {roomy}});
  source.records.push_back({"b", true, {DictSourceEntry{}, roomy}});
  ASSERT_TRUE(DictSource_WriteFile(scratch.File("n.kdd"), source));
  for (const char *format : {"jsonl", "csv"}) {
    SCOPED_TRACE(format);
    const ToolRun out = RunTool({"dump", "--format", format, scratch.File("n.kdd")});
    const std::string path = scratch.File(std::string("n.") + format);
    const ToolRun file = RunTool({"dump", "--format", format, scratch.File("n.kdd"), path});
    // The exit status is compared between the two runs, not with a fixed value: what matters here
    // is that the destination makes no difference.
    EXPECT_EQ(file.exitCode, out.exitCode) << file.err;
    EXPECT_EQ(ReadFileText(path), out.out);
    EXPECT_EQ(file.err, out.err);
    EXPECT_THAT(file.err, HasSubstr("the headword is stored without a terminating zero"));
    EXPECT_THAT(file.err, HasSubstr(": entry 2 has a text area of 100 bytes where its texts "
                                    "need 2"));
  }
}

}  // namespace
}  // namespace kivdict::test
