// kivdict check over every kind of damage the loader meets (the shapes of
// the damaged-file fixtures of the loader's tests) and the ways a file
// cannot be read at all: each file is named whole, damaged or failed with
// the reason, and a whole set gives exit status 0. info and lookup tell the
// same of a damaged file that loads with KIVDICT_OK. A file that the system
// fails to read is named with the system's error, not as one cut short.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

namespace fs = std::filesystem;

// build(k) for the k that makes it end n bytes short of a block end,
// followed by n bytes that are not zero: a 4-byte field then crosses the
// file's end.
PlainBuilder EndsInsideAField(const std::function<PlainBuilder(std::size_t)> &build,
                              std::size_t n = 2) {
  // The loop has no upper bound: it ends only if the file that build makes grows with k so that
  // its size passes through every remainder modulo 16. The callers add k zero bytes, one more per
  // step, so at most 16 tries are needed. With n = 2 the wanted remainder is 14, and the two bytes
  // 01 02 then fill the block exactly. n can be 1 to 3, since the tail string holds three bytes.
  for (std::size_t k = 0;; ++k) {
    PlainBuilder b = build(k);
    if (b.size() % 16 == 16 - n) return b.Bytes(std::string("\x01\x02\x03").substr(0, n));
  }
}

// The undamaged base of most cases: one record, headword "A", with one entry. Phrases that count
// what loads include it, so "two-of-five", which adds a record with two entries, expects 2 records
// with 3 entries. It returns by value, so a case that appends to the result cannot alter another
// case.
PlainBuilder Good() {
  PlainBuilder b;
  b.Header(1);
  b.Text("A").U32(1).Entry(1, "eins");
  return b;
}

// One file of the fixture and what check must say of it. The name becomes the file's stem and the
// test's key for finding its report, so it must be unique, and "dangling" and "fifo" are taken by
// the two files that SetUp makes without bytes. The phrase is not looked at when the state is
// "whole".
struct DamageCase {
  std::string name;     // also the file's name
  std::string bytes;    // the file as it is on disk
  std::string state;    // "whole", "damaged" or "failed"
  std::string phrase;   // part of a problem or detail
};

// Builds the same list on each call. SetUp calls it to write the files and the first test calls it
// again for the expected answers, so a case added here is both written and checked with no other
// change.
std::vector<DamageCase> DamageCases() {
  const auto encrypted = [](const PlainBuilder &b) { return DictSource_Encrypt(b.str()); };
  std::vector<DamageCase> cases = {
      {"whole", encrypted(Good()), "whole", ""},
      // headers
      {"reserved-cut", encrypted(PlainBuilder().Bytes(std::string("Ddbd\0", 5)).Bytes(std::string(11, '\0'))),
       "failed", "its header is cut short"},
      {"name-cut", encrypted(PlainBuilder().Header(2).U32(5).U32(50).Bytes("abc")), "failed",
       "its header is cut short"},
      {"name-huge", encrypted(PlainBuilder().Header(2).U32(5).U32(0xFFFFFFFFu)), "failed",
       "its header is cut short"},
      {"name-unterminated",
       encrypted(PlainBuilder().Header(2).U32(5).U32(3).Bytes("abc").U32(2).Bytes("de")), "damaged",
       "strict reading stops at byte 31, in the header: the resource name has no terminating zero byte"},
      {"wrong-magic", encrypted(PlainBuilder().Header(1, "Ddbx")), "failed",
       "its header is damaged, or it was encrypted with another key: its first block does not "
       "decrypt to a dictionary header"},
      {"version-3", encrypted(PlainBuilder().Header(3)), "failed",
       "its header gives format version 3; the library reads versions 1 and 2"},
      // records
      {"headword-cut", encrypted(Good().U32(100).Bytes("xyz")), "damaged",
       "a headword length larger than what the file has left"},
      {"headword-huge", encrypted(Good().U32(0xFFFFFFFFu).Bytes("xyz")), "damaged",
       "the library loads 1 record with 1 entry from the bytes before it"},
      {"count-cut", encrypted(EndsInsideAField([](std::size_t k) {
         // k serves both as the length field and as the number of zero bytes behind it, so the two
         // agree at each step and the file grows by exactly one byte when k does.
         PlainBuilder b = Good();
         b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
         return b.Text("B");
       })),
       "damaged", "the file ends inside the record or entry that starts there: it is cut short"},
      {"entry-text-cut", encrypted(Good().Text("C").U32(1).U32(10).U32(3).U32(10).Bytes("abcd").Pad()),
       "damaged", "strict reading stops at byte"},
      {"two-of-five", encrypted(Good().Text("X").U32(5).Entry(1, "x").Entry(2, "y")), "damaged",
       "the library loads 2 records with 3 entries"},
      {"stray-bytes", encrypted(EndsInsideAField([](std::size_t k) {
         // The same filler as in "count-cut", but nothing follows it: the two bytes that
         // EndsInsideAField appends are all that is left over at the end.
         PlainBuilder b = Good();
         return b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
       })),
       "damaged", "behind the last record stand 2 bytes that are neither a record nor the zero "
                  "padding"},
      {"stray-byte", encrypted(EndsInsideAField([](std::size_t k) {
         // As in "stray-bytes" with n = 1, for the singular wording: the search stops at remainder
         // 15 and a single byte 01 is left over.
         PlainBuilder b = Good();
         return b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
       }, 1)),
       "damaged", "behind the last record stands 1 byte that is neither a record nor the zero "
                  "padding"},
      // entries
      {"dropped", encrypted(PlainBuilder(Good()).Text("D").U32(3)
                                .RawEntry(2, 1, 10, std::string("long text\0", 10))
                                .RawEntry(0, 2, 3, std::string("ab\0", 3))
                                .Entry(3, "fits")),
       "damaged", "2 entries are dropped: their texts need more bytes than their text-area size"},
      {"dropped-detail", encrypted(PlainBuilder(Good()).Text("D").U32(1)
                                       .RawEntry(2, 1, 10, std::string("long text\0", 10))),
       "damaged", "of headword \"D\": its texts need 10 bytes, its text-area size is 2"},
      {"dropped-one", encrypted(PlainBuilder(Good()).Text("D").U32(1)
                                    .RawEntry(2, 1, 10, std::string("long text\0", 10))),
       "damaged", "1 entry is dropped: its texts need more bytes than its text-area size"},
      {"not-utf8", encrypted(PlainBuilder().Header(1).Text("A").U32(1).Entry(1, "K\xE4se")),
       "damaged",
       "strict reading stops at byte 45, in record 1 (\"A\"), entry 1: text1 is not valid UTF-8 "
       "(from its byte 2 on); the library keeps it as \"K\xC3\xB5se\""},
      {"text-unterminated",
       encrypted(PlainBuilder().Header(1).Text("A").U32(1).RawEntry(4, 1, 4, "abcd")), "damaged",
       "text1 has no terminating zero byte"},
      {"text-huge", encrypted(PlainBuilder().Header(1).Text("A").U32(2).RawEntry(10, 1, 0xFFFFFFFFu, "abc")),
       "damaged", "loading stops at byte"},
      // the container and the file system
      {"odd-size", encrypted(Good()) + "12345", "damaged",
       "its size (117 bytes) is not a whole number of 16-byte blocks: its last 5 bytes cannot be "
       "decrypted"},
      {"short", "0123456789", "failed", "it is shorter than one 16-byte block (10 bytes)"},
      {"empty", "", "failed", "it is empty"},
      {"plaintext", Good().Pad().str(), "failed", "a dictionary plaintext that was never encrypted"},
      {"source", "{\"headword\": \"Haus\"}\n" + std::string(30, ' '), "failed",
       "it looks like a source (JSON Lines or CSV) for pack"},
  };
  // A damaged first block of this key's file still begins with its
  // fingerprint: the header is damaged, and no other key is suspected.
  std::string firstBlock = encrypted(Good());
  // Byte 9 lies in the first 16-byte block but behind the four fingerprint bytes 0 to 3. A flip in
  // one of those four would turn this into a case of another key.
  firstBlock[9] ^= 0x10;
  cases.push_back({"first-block", firstBlock, "failed",
                   "its header is damaged: its first block does not decrypt to a dictionary "
                   "header, though it begins with this key's fingerprint (" +
                       DictSource_KeyFingerprint() + ")"});
  // A file of another key: its first four bytes, and this tool's fingerprint.
  const std::string other = std::string("\x12\x34\xAB\xCD", 4) + std::string(28, '\x77');
  // The 4 + 28 bytes make two whole blocks, so neither the file's size nor a cut block can be the
  // complaint. The message gives the first four bytes in file order as lower-case hex.
  cases.push_back({"other-key", other, "failed",
                   "that key's fingerprint is 1234abcd; this tool's is " +
                       DictSource_KeyFingerprint()});
  return cases;
}

class ToolCheck : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test's body, so no test runs on half a set.
  void SetUp() override {
    for (const DamageCase &c : DamageCases()) {
      ASSERT_TRUE(DictSource_WriteBytes(dir_.File(c.name + ".kdd"), c.bytes)) << c.name;
    }
    // The link's target must stay missing, so no test may create a file called "nowhere" here.
    fs::create_symlink(dir_.File("nowhere"), dir_.File("dangling.kdd"));
    // A plain open of a FIFO for reading waits for a writer, and none ever comes. If check opened
    // the path without first looking at its type, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(dir_.File("fifo.kdd").c_str(), 0600), 0);
  }

  ScratchDir dir_;
};

// Runs check once over the whole directory and compares the report file by file. The equal file
// count, together with the lookup of each name, shows that no file was missed and none was
// reported beyond the expected ones.
TEST_F(ToolCheck, NamesEveryDamageAndWhatTheLibraryLoads) {
  const ToolRun run = RunTool({"check", "--json", dir_.path() + "/*.kdd"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // parse throws on anything but a single JSON document, so this also shows that messages do not
  // get mixed into standard output.
  const nlohmann::json report = nlohmann::json::parse(run.out);
  std::map<std::string, nlohmann::json> files;
  for (const nlohmann::json &file : report["files"]) {
    // Keyed by stem, so that the comparison does not depend on the order in which the files are
    // reported.
    files[fs::path(file["path"].get<std::string>()).stem().string()] = file;
  }
  std::vector<DamageCase> cases = DamageCases();
  // The two files without bytes of their own join the list here. DamageCases cannot hold them,
  // because SetUp would write them as regular files.
  cases.push_back({"dangling", "", "failed", "it is a symbolic link to a file that does not exist"});
  cases.push_back({"fifo", "", "failed", "it is not a regular file but a FIFO"});
  ASSERT_EQ(files.size(), cases.size());
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(files.count(c.name), 1u);
    const nlohmann::json &file = files[c.name];
    EXPECT_EQ(file["state"], c.state) << file.dump(1);
    if (c.state == "whole") {
      EXPECT_TRUE(file["problems"].empty()) << file.dump(1);
      continue;
    }
    // Problems and details are searched as one text, so a case need not say which list its phrase
    // stands in. Each line ends with a newline, so a phrase cannot match by accident across two
    // lines.
    std::string said;
    for (const auto &line : file["problems"]) said += line.get<std::string>() + "\n";
    for (const auto &line : file["details"]) said += line.get<std::string>() + "\n";
    EXPECT_THAT(said, HasSubstr(c.phrase));
  }
  EXPECT_EQ(report["files_checked"], cases.size());
  EXPECT_EQ(report["files_whole"], 1);

  // The figures of a damaged file: what loads, and what stands behind.
  const nlohmann::json &cut = files["two-of-five"];
  // The damaged record still counts: "A" with its one entry and "X" with the two that are there of
  // the five it promises, so 2 records and 3 entries.
  EXPECT_EQ(cut["records"], 2);
  EXPECT_EQ(cut["entries"], 3);
  EXPECT_GT(cut["bytes_behind"].get<std::uint64_t>(), 0u);
  // The loaded part and the part behind it must share out the whole file, with no byte missing or
  // counted twice.
  EXPECT_EQ(cut["loaded_bytes"].get<std::uint64_t>() + cut["bytes_behind"].get<std::uint64_t>(),
            cut["file_size"].get<std::uint64_t>());
  // The first entry needs 10 bytes and has an area of 2, the second needs 3 and has 0; only the
  // third fits.
  EXPECT_EQ(files["dropped"]["dropped_entries"].size(), 2u);
}

TEST_F(ToolCheck, AWholeSetPassesAndTheTableSaysSo) {
  fs::create_directory(dir_.File("good"));
  fs::copy_file(dir_.File("whole.kdd"), dir_.File("good/a.kdd"));
  // The source lies beside the "good" directory and not in it, so that the set holds nothing but
  // the two packed files.
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("b.jsonl"),
                                    "{\"headword\": \"B\", \"entries\": [{\"num0\": 2}]}\n"));
  ASSERT_EQ(RunTool({"pack", dir_.File("b.jsonl"), dir_.File("good/b.kdd")}).exitCode, 0);
  const std::string pattern = dir_.File("good") + "/*.kdd";
  const ToolRun whole = RunTool({"check", pattern});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  // a.kdd was written by the test's own writer, b.kdd by pack, with its checksum.
  EXPECT_EQ(whole.out, "whole    " + dir_.File("good/a.kdd") +
                           ": 1 record, 1 entry, 112 bytes; no checksum (not packed by this "
                           "kivdict), so changed bytes that still read well cannot be told\n"
                           "whole    " + dir_.File("good/b.kdd") + ": 1 record, 1 entry, 112 bytes\n"
                           "2 files: 2 whole, 0 damaged, 0 failed; 2 headwords, 2 records, 2 "
                           "entries; 0 warnings\n");
  const nlohmann::json json = nlohmann::json::parse(RunTool({"check", "--json", pattern}).out);
  // The report follows the sorted names, so index 0 is a.kdd and index 1 is b.kdd.
  EXPECT_EQ(json["files"][0]["checksum"], "none");
  EXPECT_EQ(json["files"][1]["checksum"], "intact");

  // Several patterns; one damaged file makes the status 1.
  const ToolRun two = RunTool({"check", pattern, dir_.File("odd-size.kdd")});
  EXPECT_EQ(two.exitCode, 1);
  // The state column is nine characters wide, "DAMAGED" and two blanks or "whole" and four, and
  // the lines below a file are indented by the same nine.
  EXPECT_THAT(two.out, HasSubstr("DAMAGED  " + dir_.File("odd-size.kdd") + "\n         its size"));
  EXPECT_THAT(two.out, HasSubstr("3 files: 2 whole, 1 damaged, 0 failed"));

  // The directory "none" does not exist. A pattern without a match is an error with status 1, not
  // an empty set that passes.
  const ToolRun none = RunTool({"check", dir_.File("none") + "/*.kdd"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_THAT(none.err, HasSubstr("kivdict: no file matches"));
}

TEST_F(ToolCheck, WarnsOfWhatTheLibraryWillChangeAcrossTheSet) {
  fs::create_directory(dir_.File("set"));
  DictSource a;
  DictSourceEntry entry;
  // 70000 is 65536 + 4464, so the low 16 bits that the warning must name are 4464.
  entry.num9 = 70000;
  a.records.push_back({"日本", true, {entry}});
  DictSource b;
  b.records.push_back({"中国", true, {DictSourceEntry{}}});
  b.records.push_back({"中国", true, {}});
  ASSERT_TRUE(DictSource_WriteFile(dir_.File("set/a.kdd"), a));
  ASSERT_TRUE(DictSource_WriteFile(dir_.File("set/b.kdd"), b));
  const std::string pattern = dir_.File("set") + "/*.kdd";
  const ToolRun run = RunTool({"check", pattern});
  // Warnings alone leave the status at 0; only --strict, below, turns them into 1.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("warning: record 1 (\"日本\"): num9 of entry 1 is 70000; its "
                                 "record field (16 bits) keeps only its low bits, 4464\n"))
      << run.out;
  EXPECT_THAT(run.out,
              HasSubstr("warning: record 1 (\"中国\"): headword \"中国\" becomes \"??\" in "
                        "the host code page, as does \"日本\" at record 1 of \"" +
                        dir_.File("set/a.kdd") + "\""));
  EXPECT_THAT(run.out, HasSubstr("warning: record 2 (\"中国\"): headword \"中国\" also stands at "
                                 "record 1 of \"" +
                                 dir_.File("set/b.kdd") + "\""));
  const ToolRun strict = RunTool({"check", "--strict", pattern});
  EXPECT_EQ(strict.exitCode, 1);
}

// A set whose files span many of the loader's reads, with headwords that
// repeat within a file and across the set, texts the host code page lacks,
// one file cut short and one with a garbled block in the middle.
void WriteLargeSet(const std::string &dir) {
  fs::create_directory(dir);
  for (int f = 0; f < 3; ++f) {
    DictSource source;
    for (int r = 0; r < 2500; ++r) {
      DictSourceEntry entry;
      entry.num0 = static_cast<std::uint32_t>(r);
      // Lengths run from 40 to 189 bytes, so records do not fall on the same place in a block or a
      // read each time.
      entry.text6 = std::string(static_cast<std::size_t>(40 + r % 150), static_cast<char>('a' + r % 26));
      if (r % 7 == 0) entry.text3 = "\xE2\x80\x9E" + std::to_string(r) + "\xE2\x80\x9C";
      // r % 2000 makes records 2000 to 2499 repeat the headwords of records 0 to 499. The step of
      // 700 makes the files overlap: file 0 holds the numbers 0 to 1999, file 1 holds 700 to 2699
      // and file 2 holds 1400 to 3399.
      source.records.push_back(
          {"Wort " + std::to_string(r % 2000 + f * 700), true, {entry, entry}});
    }
    std::string bytes = DictSource_Encrypt(DictSource_Serialize(source));
    // File 0 stays whole. The damage is done to the encrypted bytes, so the cut falls wherever two
    // thirds of the size lands, and the one flipped bit in file 2 garbles the block around it.
    if (f == 1) bytes.resize(bytes.size() * 2 / 3);
    if (f == 2) bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x04);
    // A failed ASSERT leaves only this function. The calling test is marked as failed but goes on.
    ASSERT_TRUE(DictSource_WriteBytes(dir + "/" + std::to_string(f) + ".kdd", bytes));
  }
}

// The strict reading runs beside the load, or on the loading thread: the
// same table, report, messages and status, whole, damaged or failed.
TEST_F(ToolCheck, TheReadingBesideTheLoadSaysWhatTheLoadingThreadSays) {
  WriteLargeSet(dir_.File("large"));
  // The first pattern brings every kind of damage in small files, the second files large enough
  // for the two readings to overlap in time, and the third a mixture in which small and large
  // files follow one another.
  const std::vector<std::vector<std::string>> patternSets = {
      {dir_.path() + "/*.kdd"},
      {dir_.File("large") + "/*.kdd"},
      {dir_.File("large/0.kdd"), dir_.File("two-of-five.kdd"), dir_.File("large/2.kdd")},
  };
  for (const std::vector<std::string> &patterns : patternSets) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(patterns.front() + (json ? " --json" : ""));
      std::string said[2], told[2];
      int status[2];
      // The flag is also the index: slot 0 holds the run with inlineReading false, slot 1 the one
      // with true. Both runs see the same files and differ in this option alone.
      for (const bool inlineReading : {false, true}) {
        tool::CheckOptions options;
        options.patterns = patterns;
        options.json = json;
        options.quiet = true;
        options.inlineReading = inlineReading;
        std::ostringstream out, err;
        status[inlineReading] = tool::Command_Check(options, out, err);
        said[inlineReading] = out.str();
        told[inlineReading] = err.str();
      }
      EXPECT_EQ(status[0], status[1]);
      EXPECT_EQ(said[0], said[1]);
      EXPECT_EQ(told[0], told[1]);
      // Guards against two empty outputs that agree: each pattern set contains at least one
      // damaged file, so the table must name it.
      EXPECT_THAT(said[0], HasSubstr(json ? "\"files_damaged\"" : "DAMAGED"));
    }
  }
}

// The loader returns KIVDICT_OK for this pair, so its status alone would hide the loss. info and
// lookup must show the damage on standard error and in the exit status, and still give what did
// load.
TEST_F(ToolCheck, InfoAndLookupShowADamagedFileWithWhatIsLost) {
  fs::create_directory(dir_.File("two"));
  fs::copy_file(dir_.File("whole.kdd"), dir_.File("two/a.kdd"));
  fs::copy_file(dir_.File("two-of-five.kdd"), dir_.File("two/b.kdd"));
  const std::string pattern = dir_.File("two") + "/*.kdd";
  const ToolRun info = RunTool({"info", pattern});
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_THAT(info.out, HasSubstr("files        2 found, 2 loaded, 1 damaged\n"
                                  "  loaded  " + dir_.File("two/a.kdd") + "\n"
                                  "  DAMAGED " + dir_.File("two/b.kdd") + "\n"
                                  "          loading stops at byte "));
  EXPECT_THAT(info.out, HasSubstr("status       KIVDICT_OK (0): success\n"));
  // The expected text stops before the byte number, so the test does not depend on the layout of
  // the file. The same message is wanted from info and from lookup.
  const std::string damaged = "kivdict: \"" + dir_.File("two/b.kdd") + "\" is damaged: loading "
                              "stops at byte ";
  EXPECT_THAT(info.err, HasSubstr(damaged));
  EXPECT_THAT(info.err, HasSubstr("kivdict: 1 of 2 files is damaged; the loader returned "
                                  "KIVDICT_OK (0): success\n"))
      << info.err;

  // "X" is the headword of the record that promises five entries and has two, so the answer comes
  // out of the damaged file itself.
  const ToolRun lookup = RunTool({"lookup", "--json", pattern, "X"});
  EXPECT_EQ(lookup.exitCode, 1);
  EXPECT_THAT(lookup.err, HasSubstr(damaged));
  EXPECT_THAT(lookup.out, HasSubstr("\"num0\":2"));  // what did load is answered

  const ToolRun json = RunTool({"info", "--json", pattern});
  const nlohmann::json object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["files_damaged"], 1);
  EXPECT_EQ(object["files"][1]["state"], "damaged");
}

// Three version 2 files, the middle one failing to load. The numbers 5, 9 and 1 give 9, which is
// neither the first nor the last but the largest, and without b.kdd 5 and 1 give 5. Names and
// descriptions are joined in file order, so the failed file's share stands in the middle and has
// to be marked there.
TEST(ToolInfo, MarksWhatAFailedFilesHeaderAddedToTheResourceInformation) {
  ScratchDir dir;
  // An ASSERT inside a lambda returns from the lambda only, so a failed write marks the test as
  // failed without ending it.
  const auto write = [&](const std::string &name, const PlainBuilder &b) {
    ASSERT_TRUE(DictSource_WriteBytes(dir.File(name), DictSource_Encrypt(b.str())));
  };
  write("a.kdd", PlainBuilder().Header(2).U32(5).Text("Alpha").Text("erste"));
  // A wrong magic fails the file, but its version-2 header is merged.
  write("b.kdd", PlainBuilder().Header(2, std::string_view("Ddbx\0", 5)).U32(9).Text("Beta")
                     .Text("zweite"));
  write("c.kdd", PlainBuilder().Header(2).U32(1).Text("Gamma").Text("dritte"));
  const std::string pattern = dir.path() + "/*.kdd";
  const ToolRun info = RunTool({"info", pattern});
  EXPECT_EQ(info.exitCode, 1);
  const std::string from = "\"" + dir.File("b.kdd") + "\", which failed to load";
  EXPECT_THAT(info.out, HasSubstr("number       9 (from " + from +
                                  ")\n"
                                  "name         Alpha + Beta + Gamma\n"
                                  "               \"Beta\" from " +
                                  from +
                                  "\n"
                                  "description  erste - zweite - dritte\n"
                                  "               \"zweite\" from " +
                                  from + "\n"));

  const nlohmann::json json = nlohmann::json::parse(RunTool({"info", "--json", pattern}).out);
  // The whole array is compared, so a mark on a.kdd or c.kdd would fail the test as well.
  EXPECT_EQ(json["resource_from_failed_files"],
            nlohmann::json::parse("[{\"path\": \"" + dir.File("b.kdd") +
                                  "\", \"number\": true, \"name\": \"Beta\", "
                                  "\"description\": \"zweite\"}]"));
  EXPECT_EQ(json["files"][1]["resource_merged"], true);
  // A whole set has nothing to mark.
  fs::remove(dir.File("b.kdd"));
  // With the failed file gone the same command must return 0 and print the number with no mark
  // behind it.
  const ToolRun whole = RunTool({"info", pattern});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_THAT(whole.out, HasSubstr("number       5\nname         Alpha + Gamma\n"));
  EXPECT_THAT(whole.out, Not(HasSubstr("failed to load")));
}

TEST_F(ToolCheck, AnUnreadableFileGivesTheSystemsReason) {
  // Permission bits do not stop root from reading, so the file would be whole and the expected
  // message would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  fs::create_directory(dir_.File("locked"));
  const std::string locked = dir_.File("locked/a.kdd");
  fs::copy_file(dir_.File("whole.kdd"), locked);
  // Only the file is locked, and after it has been copied. Its directory stays readable, so the
  // pattern still finds the file and the open is the step that fails.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const ToolRun run = RunTool({"check", dir_.File("locked") + "/*.kdd"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.out, HasSubstr("it cannot be opened: Permission denied"));
}

// A file as pack writes it, with every kind of field: version 2 resource
// texts, headwords with and without characters beyond ASCII, records with
// no, one and two entries, absent, empty and long texts, large numbers.
DictSource Varied(std::size_t count) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 3;
  // The literal is split because a hex escape takes in all the hex digits that follow: without the
  // break the "f" would become part of \xBC. The "e" after \x9F below is kept apart for the same
  // reason.
  source.header.name = "Pr\xC3\xBC" "fsatz";
  source.header.description = "zum Kippen \xE2\x80\x93 einzelner Bits";
  const char *const words[] = {"Haus", "K\xC3\xA4se", ("Stra\xC3\x9F" "e"), "B\xC5\x93uf",
                               "\xC3\x96l", "2,50 \xE2\x82\xAC", "a'|'b", "Wort"};
  for (std::size_t r = 0; r < count; ++r) {
    // The running number makes each headword unique, although the eight words repeat.
    DictSourceRecord record{std::string(words[r % 8]) + " " + std::to_string(r), true, {}};
    // Records have 0, 1 and 2 entries in turn: Varied(400) holds 399, as 133 rounds of three make
    // 3 each and the last record, 399, has none.
    for (std::size_t e = 0; e < r % 3; ++e) {
      DictSourceEntry entry;
      entry.num0 = static_cast<std::uint32_t>(r * 10 + e);
      entry.num2 = static_cast<std::uint32_t>(r);
      entry.num9 = static_cast<std::uint32_t>(e + 1);
      entry.num13 = 0xFFFFFFF0u;
      entry.text1 = record.headword;
      entry.text3 = "Substantiv";
      entry.text4 = "Form'|'Formen";
      // The x's number 0 to 147 in steps of 3, and the two-byte character at the end moves with
      // them to different places in a block.
      entry.text6 = std::string(r % 50 * 3, 'x') + "\xC3\xA4";
      if (r % 4 == 0) entry.text7 = "Ein Beispiel mit \xE2\x82\xAC.";
      entry.text10 = "zehn";
      // Sets an empty text, which is not the same as a text left unset: the first entry of a
      // record keeps text14 absent.
      if (e == 1) entry.text14 = "";
      record.entries.push_back(entry);
    }
    source.records.push_back(std::move(record));
  }
  return source;
}

// One bit flipped in each of many copies of a file that pack wrote: check
// may call a copy whole only when the library loads exactly what was packed
// from it.
TEST(ToolCheckBitFlips, NoCopyThatLoadsOtherwiseIsCalledWhole) {
  // The packed file goes through the tool from JSON Lines on, so it carries the checksum that pack
  // writes. The reference is what the library loads from the unflipped file.
  ScratchDir dir;
  ASSERT_TRUE(
      DictSource_WriteBytes(dir.File("varied.jsonl"), tool::SourceJson_Write(Varied(400)).text));
  const ToolRun pack = RunTool({"pack", dir.File("varied.jsonl"), dir.File("good.kdd")});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  const std::string good = ReadFileText(dir.File("good.kdd"));
  ASSERT_EQ(DictDB_InitSysDict(dir.File("good.kdd").c_str()), KIVDICT_OK);
  // The content has to be taken while the dictionary is loaded, so before the clean-up; the loop
  // below keeps the same order for each copy.
  const std::string packed = IndexContent();
  DictDB_CleanUpSysDict();
  // An empty or tiny index would make the comparison below worth little.
  ASSERT_GT(packed.size(), 10000u);

  constexpr std::size_t kCopies = 300;
  // The seed is fixed and the numbers are used directly, without a distribution, whose results may
  // differ between standard libraries. The same file size therefore gives the same flips in every
  // run.
  std::mt19937 random(20261230);
  std::vector<std::string> args = {"check", "--json"};
  for (std::size_t i = 0; i < kCopies; ++i) {
    std::string bytes = good;
    // Counts bits over the whole file. Bit 19, for example, is bit 3 of byte 2, so that byte is
    // changed by 0x08.
    const std::size_t bit = random() % (bytes.size() * 8);
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    args.push_back(dir.File("flip" + std::to_string(i) + ".kdd"));
    ASSERT_TRUE(DictSource_WriteBytes(args.back(), bytes));
  }
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  ASSERT_EQ(report["files"].size(), kCopies);
  // Counts the copies whose content differs. More than 270 of the 300 must, or the flips would
  // have tested nothing.
  std::size_t otherwise = 0;
  for (const nlohmann::json &file : report["files"]) {
    const std::string path = file["path"];
    // The library must return the very status that check reported for the file, failures included,
    // before the contents are compared.
    ASSERT_EQ(DictDB_InitSysDict(path.c_str()), file["status"].get<KivDictStatus>()) << path;
    const bool same = IndexContent() == packed;
    DictDB_CleanUpSysDict();
    otherwise += same ? 0 : 1;
    // The rule runs one way only: a copy called whole must load the same, while one that loads the
    // same may still be reported as damaged.
    if (file["state"] == "whole") {
      EXPECT_TRUE(same) << path << " is called whole";
    }
  }
  // A flipped bit garbles a whole block, so nearly every copy loads otherwise.
  EXPECT_GT(otherwise, kCopies * 9 / 10);
}
#if defined(__linux__)
// The test first makes the failing read itself and then expects the tool to report that same
// error, so no particular error number is written down here.
TEST(ToolCheckReadError, ARealReadErrorIsNamedWithTheSystemsText) {
  // /proc/self/mem is a regular file of size 0 to stat, and its read at
  // offset 0 fails: nothing is mapped at address 0 (of kivdict's process,
  // for the tool).
  const int fd = ::open("/proc/self/mem", O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened";
  char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  // Saved at once, because the close that follows may change errno.
  const int error = errno;
  ::close(fd);
  if (got >= 0) GTEST_SKIP() << "reading /proc/self/mem at offset 0 does not fail";

  // The question mark makes this a pattern, which matches "mem", so the path comes to check
  // through its file search.
  const ToolRun run = RunTool({"check", "/proc/self/me?"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr("FAILED   /proc/self/mem\n         it cannot be read: " +
                                 std::string(std::strerror(error)) + " (at byte 0)\n"));
  // The size of 0 that stat gives must not be taken for an empty file; the read error is the
  // reason to name.
  EXPECT_THAT(run.out, Not(HasSubstr("empty")));

  const ToolRun json = RunTool({"check", "--json", "/proc/self/me?"});
  const nlohmann::json file = nlohmann::json::parse(json.out)["files"][0];
  EXPECT_EQ(file["state"], "failed");
  EXPECT_EQ(file["read_error"]["errno"], error);
  EXPECT_EQ(file["read_error"]["text"], std::strerror(error));
}
#endif

}  // namespace
}  // namespace kivdict::test
