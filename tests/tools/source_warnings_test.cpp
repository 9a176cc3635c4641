// What pack warns of: a table of sources, each with exactly the warnings it
// must give (and the sources next to every limit that must give none), and
// pack's messages with their lines in JSON Lines and CSV.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_paths.h"
#include "tool_runner.h"
#include "tools/source_json.h"
#include "tools/source_warnings.h"

namespace kivdict::tool {
namespace {

// Checks what is warned of when a dictionary source is analysed and packed. The rows of
// WarningCases are read by SourceJson_Read and passed to Source_Analyse, whose warnings must match
// the row's list in number and order. The pack tests write a source into a scratch directory, run
// the tool and compare its exit code and output. The last test drives HeadwordTracker directly, as
// it remembers headwords from one source to the next. Record and entry indexes in the expectations
// count from 0, while the messages count entries from 1.
struct Expected {
  WarningKind kind;
  std::size_t record, entry;  // kNoIndex when none
  const char *field;
  std::string message;        // a part of it
};

// The list is complete and in order: a warning that is not listed fails the case just as a missing
// one does. That is how texts that just fit are tested, by standing in the source without an entry
// here.
struct WarningCase {
  const char *name;
  std::string source;  // JSON Lines
  std::vector<Expected> warnings;
};

void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name; }

// Ends with a line end, so records added together stand on successive lines. Nothing is escaped: a
// quote in headword would break the JSON, and entry must be finished JSON objects, with commas
// between them if there are several.
std::string Record(const std::string &headword, const std::string &entry) {
  return "{\"headword\": \"" + headword + "\", \"entries\": [" + entry + "]}\n";
}

std::string Text(const char *field, const std::string &text) {
  return "{\"" + std::string(field) + "\": \"" + text + "\"}";
}

std::string Repeat(const std::string &part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Header warnings have it for both record and entry, headword warnings for entry alone.
constexpr std::size_t N = kNoIndex;

std::vector<WarningCase> WarningCases() {
  // Being two bytes in UTF-8, it shows that limits are measured on the host text: 49 of them are
  // 98 bytes in the source and still fit text5, and the warning for 50 of them speaks of 50 bytes.
  const std::string ae = "\xC3\xA4";  // ä, one byte in the host code page
  // Three bytes that grow to four when escaped. One of them with 76 x makes 79 bytes, 80 escaped,
  // which with the zero byte just fills the 81 of text7. Two of them with 73 x also make 79 bytes
  // but 81 escaped, one too many.
  const std::string triple = "'|'";
  return {
      {"OneCharacterTheCodePageLacks",
       "{\"version\": 2, \"name\": \"Küche €\", \"description\": \"Bœuf\"}\n" +
           Record("Käse", Text("text6", "Preis 3 € – nein, ?")),
       {{WarningKind::kLostCharacters, 0, 0, "text6", "text6 of entry 1: the host code page lacks "
                                                       "– (U+2013); it is stored as \"?\""}}},
      {"LostInHeadwordAndHeader",
       "{\"version\": 2, \"name\": \"a – b\", \"description\": \"„x“\"}\n" + Record("日本", "{}"),
       {{WarningKind::kLostCharacters, N, N, "name", "the name: the host code page lacks – (U+2013)"},
        {WarningKind::kLostCharacters, N, N, "description",
         "the description: the host code page lacks „ (U+201E), “ (U+201C); they are stored as"},
        {WarningKind::kLostCharacters, 0, N, "headword",
         "the headword: the host code page lacks 日 (U+65E5), 本 (U+672C)"}}},
      {"TextsAtAndPastTheirField",
       Record("a", Text("text1", std::string(199, 'x')) + ", " + Text("text1", std::string(200, 'x')) +
                       ", " + Text("text5", Repeat(ae, 49)) + ", " + Text("text5", Repeat(ae, 50)) +
                       ", " + Text("text10", std::string(500, 'x'))),
       {{WarningKind::kTextTooLong, 0, 1, "text1",
         "text1 of entry 2 is 200 bytes in the host code page; its record field (201 bytes) keeps "
         "the first 199"},
        {WarningKind::kTextTooLong, 0, 3, "text5", "text5 of entry 4 is 50 bytes"}}},
      {"EscapedTextsAtAndPastTheirField",
       Record("a", Text("text7", triple + std::string(76, 'x')) + ", " +
                       Text("text7", triple + triple + std::string(73, 'x')) + ", " +
                       Text("text4", triple + triple + std::string(248, 'x'))),
       {{WarningKind::kEscapeTooLong, 0, 1, "text7",
         "text7 of entry 2 needs 81 bytes with its '|' escaped as '||', more than its record field "
         "(81 bytes) holds with the zero byte; the lookup returns it unescaped"},
        {WarningKind::kEscapeTooLong, 0, 2, "text4", "text4 of entry 3 needs 256 bytes"}}},
      {"NumbersOfSixteenBits",
       Record("a", "{\"num2\": 65535, \"num9\": 65536, \"num12\": 70000, \"num0\": 70000, "
                   "\"num11\": 70000, \"num13\": 4294967295}"),
       {{WarningKind::kNumberTooLarge, 0, 0, "num9",
         "num9 of entry 1 is 65536; its record field (16 bits) keeps only its low bits, 0"},
        {WarningKind::kNumberTooLarge, 0, 0, "num12", "num12 of entry 1 is 70000"}}},
      {"HeadwordAtAndPastItsField",
       Record(std::string(59, 'h'), "{}") + Record(std::string(58, 'h') + ae, "{}") +
           Record(std::string(60, 'h'), "{}"),
       {{WarningKind::kHeadwordTooLong, 2, N, "headword",
         "the headword is 60 bytes in the host code page; a record's headword field (61 bytes) "
         "keeps the first 59"}}},
      {"HeadwordsThatCollideOrRepeat",
       Record("日本", "{\"num0\": 1}") + Record("Haus", "{}") + Record("中国", "{}") +
           Record("Haus", "{}") + Record("日本", "{}"),
       {{WarningKind::kLostCharacters, 0, N, "headword", "the headword"},
        {WarningKind::kLostCharacters, 2, N, "headword", "the headword"},
        {WarningKind::kHeadwordCollision, 2, N, "headword",
         "headword \"中国\" becomes \"??\" in the host code page, as does \"日本\" at line 1: the "
         "library merges them into one headword"},
        {WarningKind::kRepeatedHeadword, 3, N, "headword",
         "headword \"Haus\" also stands at line 2: the library merges the entries of both, these "
         "behind those"},
        {WarningKind::kLostCharacters, 4, N, "headword", "the headword"},
        {WarningKind::kRepeatedHeadword, 4, N, "headword", "also stands at line 1"}}},
  };
}

class SourceWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(SourceWarnings, AreExactlyThese) {
  const WarningCase &c = GetParam();
  const SourceReadResult read = SourceJson_Read(c.source);
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  HeadwordTracker headwords;
  const SourceAnalysis analysis = Source_Analyse(read.source, headwords, [&](std::size_t r) {
    return "line " + std::to_string(read.locations.records.at(r));
  });
  // A wrong count ends the test here, so that the loop can use i for both lists.
  ASSERT_EQ(analysis.warnings.size(), c.warnings.size());
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    SCOPED_TRACE(i);
    const SourceWarning &got = analysis.warnings[i];
    const Expected &want = c.warnings[i];
    EXPECT_EQ(got.kind, want.kind) << got.message;
    EXPECT_EQ(got.record, want.record) << got.message;
    EXPECT_EQ(got.entry, want.entry) << got.message;
    EXPECT_EQ(got.field, want.field) << got.message;
    EXPECT_NE(got.message.find(want.message), std::string::npos) << got.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SourceWarnings, ::testing::ValuesIn(WarningCases()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SourceWarnings, CountTheTextsOfEveryLostCharacter) {
  // The dash stands twice in text1 and once in text3. The summary counts texts, not occurrences,
  // so it has to say 2 and not 3.
  const SourceReadResult read =
      SourceJson_Read(Record("a", Text("text1", "– –") + ", " + Text("text3", "– ☺")));
  ASSERT_TRUE(read.ok);
  HeadwordTracker headwords;
  const SourceAnalysis analysis =
      Source_Analyse(read.source, headwords, [](std::size_t) { return std::string(); });
  EXPECT_EQ(LostCharacters_Summary(analysis.lostCharacters),
            "– (U+2013) in 2 texts, ☺ (U+263A) in 1 text");
}

TEST(PackWarnings, NameTheLineOfTheRecordOrEntryInEveryFormat) {
  test::ScratchDir dir;
  const std::string csv =
      "version,2\n"
      "headword,num0,num2,text6\n"
      "Haus,1,,\"kurz\"\n"
      "Haus,2,70000,\"zwei\nZeilen – lang\"\n"
      "Haus,3,,\n";
  ASSERT_TRUE(DictSource_WriteBytes(dir.File("s.csv"), csv));
  const test::ToolRun run = test::RunTool({"pack", dir.File("s.csv"), dir.File("s.kdd")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Within the entry the text warning comes before the number warning, although num2 is the
  // earlier column. 70000 - 65536 leaves the 4464. The closing note is not a warning: the count in
  // the output stays at 2.
  EXPECT_EQ(run.err,
            "kivdict: " + dir.File("s.csv") + ":4: warning: text6 of entry 2: the host code page "
            "lacks – (U+2013); it is stored as \"?\"\n"
            "kivdict: " + dir.File("s.csv") + ":4: warning: num2 of entry 2 is 70000; its record "
            "field (16 bits) keeps only its low bits, 4464\n"
            "kivdict: note: characters the host code page lacks, each stored as \"?\": – "
            "(U+2013) in 1 text\n");
  EXPECT_EQ(run.out, "kivdict: wrote \"" + dir.File("s.kdd") +
                         "\": 1 record, 3 entries, 272 bytes, 2 warnings\n");
  // --quiet keeps them back, unless --strict makes them errors.
  const test::ToolRun quiet = test::RunTool({"pack", "-q", dir.File("s.csv"), dir.File("q.kdd")});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  // With both options the lines are printed in spite of -q, still worded as warnings, and only the
  // exit code tells of the failure.
  const test::ToolRun strict =
      test::RunTool({"pack", "-q", "--strict", dir.File("s.csv"), dir.File("r.kdd")});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.err.find(":4: warning: num2 of entry 2 is 70000"), std::string::npos);
}

// More warnings than one block of pack's warning store holds (a megabyte of
// text): each is printed whole, in order, with its own line.
TEST(PackWarnings, ManyWarningsArePrintedWholeAndInOrder) {
  test::ScratchDir dir;
  constexpr std::size_t kRecords = 12000;
  std::string source = "{\"version\": 2}\n";
  for (std::size_t r = 0; r < kRecords; ++r) {
    // Each number is 65536 plus the record's index, so its low 16 bits are the index itself. This
    // gives every warning a different text and shows up a lost or exchanged one; it holds while
    // kRecords is at most 65536.
    source += Record("w" + std::to_string(r), "{\"num2\": " + std::to_string(65536 + r) + "}");
  }
  ASSERT_TRUE(DictSource_WriteBytes(dir.File("s.jsonl"), source));
  const test::ToolRun run = test::RunTool({"pack", dir.File("s.jsonl"), dir.File("s.kdd")});
  ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 500);
  std::string expected;
  for (std::size_t r = 0; r < kRecords; ++r) {
    expected += "kivdict: " + dir.File("s.jsonl") + ":" + std::to_string(r + 2) +
                ": warning: num2 of entry 1 is " + std::to_string(65536 + r) +
                "; its record field (16 bits) keeps only its low bits, " + std::to_string(r) +
                "\n";
  }
  // Guards the test itself: with shorter messages or fewer records the output could fit into one
  // megabyte and the case would no longer be reached.
  EXPECT_GT(expected.size(), std::size_t{1} << 20);
  // Compared inside EXPECT_TRUE, so a failure prints the first 500 bytes and not two texts of over
  // a megabyte.
  EXPECT_TRUE(run.err == expected) << run.err.substr(0, 500);
  EXPECT_NE(run.out.find(", 12000 warnings\n"), std::string::npos) << run.out;
}

// Across the sources of a set: the same headword in two sources merges as
// meant, twice in one source it repeats, and two spellings of one host text
// collide; every message names the place where the other one stands.
TEST(HeadwordTracker, TellsRepeatsWithinASourceAndCollisionsAcrossTheSet) {
  HeadwordTracker headwords;
  // The inner lambda keeps its own copy of file. The argument is a temporary string that is gone
  // once NextSource returns, while a later Add still needs the name for its message.
  const auto labelOf = [](const std::string &file) {
    return [file](std::size_t n) { return "record " + std::to_string(n) + " of " + file; };
  };
  // The test supplies the host text itself, so no code page conversion takes part. place is the
  // number handed to the source's label function.
  struct Step {
    const char *utf8;
    const char *host;
    std::size_t place;
    const char *message;  // "" for none
  };
  const auto run = [&](const std::vector<Step> &steps) {
    for (const Step &step : steps) {
      SCOPED_TRACE(step.utf8);
      // A new warning for each step, so that no message is left over from the step before.
      SourceWarning warning{};
      const bool warned = headwords.Add(std::string_view(step.utf8), std::string_view(step.host),
                                        step.place, &warning);
      EXPECT_EQ(warned, *step.message != '\0');
      if (warned) {
        EXPECT_NE(warning.message.find(step.message), std::string::npos) << warning.message;
        EXPECT_EQ(warning.field, "headword");
      }
    }
  };
  headwords.NextSource(labelOf("a.kdd"));
  // The literal is split before the e because a hex escape takes in all hex digits that follow:
  // "\x9Fe" would be read as one escape.
  run({{"Haus", "Haus", 1, ""},
       {"Stra\xC3\x9F" "e", "Stra\xE1" "e", 2, ""},
       {"Haus", "Haus", 3, "also stands at record 1 of a.kdd"}});
  headwords.NextSource(labelOf("b.kdd"));
  // Haus and Straße already stand in a.kdd, but NextSource has begun another source, so they merge
  // silently. The second Haus of b.kdd is a repeat, and its message names record 1 of b.kdd, not
  // of a.kdd. The two dashes differ in UTF-8 but share the host text "?", so the second collides.
  run({{"Haus", "Haus", 1, ""},
       {"Stra\xC3\x9F" "e", "Stra\xE1" "e", 2, ""},
       {"\xE2\x80\x93", "?", 4, ""},
       {"\xE2\x80\x94", "?", 5, "as does \"\xE2\x80\x93\" at record 4 of b.kdd"},
       {"Haus", "Haus", 6, "also stands at record 1 of b.kdd"}});
  headwords.NextSource(labelOf("c.kdd"));
  // A collision reaches across sources and names the first spelling of the host text, at record 4
  // of b.kdd. The other dash is that first spelling, so it passes without a warning even though it
  // follows the colliding one.
  run({{"\xE2\x80\x94", "?", 9, "as does \"\xE2\x80\x93\" at record 4 of b.kdd"},
       {"\xE2\x80\x93", "?", 10, ""}});
}

}  // namespace
}  // namespace kivdict::tool
