// The tool's use of the library: pattern checks, word conversion, and a
// lookup whose record array grows until the library's answer fits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tools/host_text.h"
#include "tools/pattern.h"
#include "tools/system_dictionary.h"

namespace kivdict::tool {
namespace {

// Counts by each file's own status; the report's overall status says that something failed, but
// not how many.
std::size_t FailedCount(const LoadReport &report) {
  std::size_t failed = 0;
  for (const FileLoad &file : report.files) failed += file.status != KIVDICT_OK ? 1 : 0;
  return failed;
}

struct PatternCase {
  const char *pattern;
  const char *problem;  // part of the reason, or "" for a good pattern
};

TEST(PatternProblem, WantsAMaskBehindAPlainDirectory) {
  const PatternCase cases[] = {
      {"data/sample/*.kdd", ""},
      {"*.kdd", ""},
      {"/abs/dir/a?.kd", ""},
      {"data/sample/dict*.kdd", ""},
      {"x", ""},
      {"", "it is empty"},
      {"data/sample/", "ends with a path separator"},
      {"/", "ends with a path separator"},
      {"da*a/*.kdd", "wildcards may only stand in the file mask"},
      {"data/s?/x*", "wildcards may only stand in the file mask"},
  };
  for (const PatternCase &c : cases) {
    const std::string problem = Pattern_Problem(c.pattern);
    // A good pattern must give exactly the empty string, while a bad one need only contain the
    // named part, so the wording around it is free to change.
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.pattern;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.pattern << ": " << problem;
    }
  }
  EXPECT_NE(Pattern_Problem(std::string(255, 'd') + "/*.kdd").find("longer than 259"),
            std::string::npos);
}

struct WordCase {
  const char *utf8;
  const char *host;
  // Characters without a host byte, in the order in which they stand in the word; each one is a
  // "?" in host.
  std::u32string missing;
};

// A missing character is no error: ok stays true and the caller reads missing. That is how a "?"
// typed by the user ("wer?", nothing missing) differs from a replacement. A character of four
// UTF-8 bytes gives a single "?", not four.
TEST(HostWord, ConvertsToTheHostCodePageAndListsMissingCharacters) {
  const WordCase cases[] = {
      {"Haus", "Haus", U""},
      {"Käse", "K\x84se", U""},
      {"Straße", "Stra\xE1" "e", U""},
      {"Bœuf Œuvre", "B\xBBuf \xBCuvre", U""},
      {"3 €", "3 \xD5", U""},
      {"Ćevapčići", "?evap?i?i", U"\u0106\u010D\u0107"},
      {"wer?", "wer?", U""},
      {"\xF0\x9F\x98\x80", "?", U"\U0001F600"},
  };
  for (const WordCase &c : cases) {
    const HostWord word = HostWord_FromUtf8(c.utf8);
    ASSERT_TRUE(word.ok) << c.utf8;
    EXPECT_EQ(word.text, c.host) << c.utf8;
    EXPECT_EQ(word.missing, c.missing) << c.utf8;
  }
}

// The offset is that of the first byte of the bad sequence, not of the byte where the fault shows:
// "ab\xC3" gives 2, and the surrogate behind "x" gives 1, though its lead byte alone would be
// possible.
TEST(HostWord, RefusesMalformedUtf8WithItsOffset) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"K\xE4se", 1},          // Latin-1, not UTF-8
      {"ab\xC3", 2},           // cut inside a sequence
      {"\xC0\xAF", 0},         // overlong
      {"x\xED\xA0\x80", 1},    // surrogate
      {"\xF4\x90\x80\x80", 0}, // above U+10FFFF
      {"\x80", 0},             // continuation byte as lead
  };
  for (const auto &[text, offset] : cases) {
    const HostWord word = HostWord_FromUtf8(text);
    EXPECT_FALSE(word.ok);
    EXPECT_EQ(word.errorOffset, offset);
  }
}

TEST(HostText, ConvertsAFieldBackToUtf8WithinItsSize) {
  const char field[6] = {'K', '\x84', 's', 'e', '\xD5', '\xBB'};  // no terminating zero
  // The size bounds the reading, as no zero ends the field. The six host bytes become ten in
  // UTF-8, because "ä" and "œ" take two each and "€" takes three.
  EXPECT_EQ(HostText_ToUtf8(field, sizeof field), "Käse€œ");
  EXPECT_EQ(HostText_ToUtf8(field, 4), "Käse");
  // Here the single byte is the terminating zero, which ends the text before the size does.
  EXPECT_EQ(HostText_ToUtf8("", 1), "");
}

// Three files with five entries each under one headword: the lookup must
// grow the array several times, whatever capacity it starts with.
class SystemDictionaryLookup : public ::testing::Test {
 protected:
  // Writes the files before a test creates its dictionary, so a test may still replace one of them
  // before it calls Load.
  void SetUp() override {
    for (int file = 0; file < 3; ++file) {
      DictSource source;
      DictSourceRecord record{"Wort", true, {}};
      for (std::uint32_t i = 0; i < 5; ++i) {
        DictSourceEntry entry;
        // The number tells where an entry came from: 204 is entry 4 of file 2. The lookup test
        // relies on this to check the order.
        entry.num0 = static_cast<std::uint32_t>(file * 100) + i;
        entry.text1 = "Eintrag " + std::to_string(file) + "." + std::to_string(i) + " äöü";
        entry.text4 = "a'|'b";
        record.entries.push_back(entry);
      }
      source.records.push_back(record);
      // A second headword in each file, which a lookup of "Wort" must leave out.
      source.records.push_back({"Rest", true, {DictSourceEntry{}}});
      ASSERT_TRUE(
          DictSource_WriteFile(scratch_.File("f" + std::to_string(file) + ".kdd"), source));
    }
    pattern_ = scratch_.path() + "/*.kdd";
  }

  test::ScratchDir scratch_;
  std::string pattern_;
};

TEST_F(SystemDictionaryLookup, GivesWhatTheLibraryGivesForAnyStartingCapacity) {
  SystemDictionary dictionary;
  const LoadReport report = dictionary.Load(pattern_);
  ASSERT_EQ(report.status, KIVDICT_OK);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(FailedCount(report), 0u);

  // The library called directly with room for everything.
  std::vector<StemSourceRecord> expected(64);
  DictHandle handle{};  // no tree: the system dictionary answers alone
  // Goes in as the capacity of the array and comes back as the number of records written, hence
  // the resize below.
  auto count = static_cast<std::uint32_t>(expected.size());
  ASSERT_EQ(SQLDictDB_GetAllDEStemSourceEntries("Wort", &handle, 0, 0, expected.data(), &count),
            KIVDICT_OK);
  // Three files with five entries each.
  ASSERT_EQ(count, 15u);
  expected.resize(count);

  // Three capacities that are too small, the exact number of records, and one to spare.
  for (std::uint32_t capacity : {0u, 1u, 2u, 15u, 16u}) {
    const WordLookup result = dictionary.Lookup("Wort", capacity);
    ASSERT_EQ(result.status, KIVDICT_OK) << capacity;
    ASSERT_EQ(result.records.size(), expected.size()) << capacity;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Compares whole records byte by byte, so what stands behind the end of a short text in its
      // field has to agree as well.
      EXPECT_EQ(std::memcmp(&result.records[i], &expected[i], sizeof(StemSourceRecord)), 0)
          << "capacity " << capacity << ", record " << i;
    }
  }
  EXPECT_EQ(expected[0].num0, 0u);
  // The last record is entry 4 of the third file, so the answers follow the order of the file
  // names and, within a file, that of the entries.
  EXPECT_EQ(expected[14].num0, 204u);
  // The source has one bar between the quotes; the library hands it out doubled.
  EXPECT_STREQ(expected[0].text4, "a'||'b");

  // A word that is not found is a success without records, and a longer word does not match the
  // headword it begins with.
  const WordLookup none = dictionary.Lookup("Worte", 0);
  EXPECT_EQ(none.status, KIVDICT_OK);
  EXPECT_TRUE(none.records.empty());
}

TEST_F(SystemDictionaryLookup, NamesTheFileThatFailsAndKeepsTheOthers) {
  // Overwrites the middle file, so the test shows that loading goes on past a failure and not
  // merely up to it.
  ASSERT_TRUE(DictSource_WriteBytes(scratch_.File("f1.kdd"), std::string(32, '\x5A')));
  SystemDictionary dictionary;
  const LoadReport report = dictionary.Load(pattern_);
  // One bad file is enough to make the overall status a failure, although the others are loaded
  // and usable.
  EXPECT_EQ(report.status, KIVDICT_E_LOAD);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].status, KIVDICT_OK);
  EXPECT_EQ(report.files[1].status, KIVDICT_E_LOAD);
  EXPECT_EQ(report.files[1].path, scratch_.File("f1.kdd"));
  EXPECT_EQ(report.files[2].status, KIVDICT_OK);
  EXPECT_EQ(FailedCount(report), 1u);
  // The two good files stay loaded.
  EXPECT_EQ(dictionary.Lookup("Wort").records.size(), 10u);
}

TEST(SystemDictionaryLoad, NamesAFileWhosePathIsTooLongForTheLoader) {
  test::ScratchDir scratch;
  // A directory part of 250 bytes: "a.kdd" fits the loader's 260-byte path
  // buffer, "long-name.kdd" does not.
  std::string directory = scratch.path() + "/";
  // Also guards the subtraction below, which is unsigned and would wrap round for a path longer
  // than 249 bytes.
  if (directory.size() > 200) GTEST_SKIP() << "the scratch directory's path is too long";
  // With a path of s bytes this adds 249 - s letters and a slash, which makes 250 in all.
  directory += std::string(250 - directory.size() - 1, 'd') + "/";
  ASSERT_EQ(directory.size(), 250u);
  std::filesystem::create_directories(directory);
  DictSource source;
  source.records.push_back({"Wort", true, {DictSourceEntry{}}});
  ASSERT_TRUE(DictSource_WriteFile(directory + "a.kdd", source));
  ASSERT_TRUE(DictSource_WriteFile(directory + "long-name.kdd", source));

  SystemDictionary dictionary;
  // The pattern itself has 255 characters and so keeps within the limit of 259. The failure must
  // come from the file: 250 + 13 bytes and a zero need 264, while "a.kdd" needs 256.
  const LoadReport report = dictionary.Load(directory + "*.kdd");
  EXPECT_EQ(report.status, KIVDICT_E_LOAD);
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].status, KIVDICT_OK);
  EXPECT_EQ(report.files[1].status, KIVDICT_E_LOAD);
  // The status alone would not tell this file from a damaged one; the detail carries the reason.
  EXPECT_EQ(report.files[1].detail.failure, DictLoadFailure::kPathTooLong);
  EXPECT_EQ(dictionary.Lookup("Wort").records.size(), 1u);
}

}  // namespace
}  // namespace kivdict::tool
