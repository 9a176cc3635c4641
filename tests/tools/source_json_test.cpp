// The JSON Lines source format: what the reader refuses (with its line and
// message), and that reader and writer are inverse on the canonical form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/source_json.h"
#include "tools/utf8.h"
#include "tricky_source.h"

namespace kivdict::tool {
namespace {

// One row of the refusal table, a source text that the reader must not accept. BadSources() builds
// the rows, each becomes one test case of SourceReaderRefuses, and that test reads the text three
// times, with LF, CRLF and CR as its line end. The expected line, column flag and message must
// therefore hold for all three.
struct BadSource {
  const char *name;
  std::string text;
  std::size_t line;
  // True in the rows whose text is not valid JSON, false where the JSON parses but its content is
  // refused. The test checks only whether a column is given, not which one.
  bool hasColumn;
  std::string message;  // a part of the error text
};

// GoogleTest finds this overload through the namespace of BadSource, so it has to stay beside the
// struct. Without it a failing case would show the parameter as raw bytes instead of its name.
void PrintTo(const BadSource &b, std::ostream *os) { *os << b.name; }

const std::string kGood = "{\"headword\": \"Haus\", \"entries\": [{\"num0\": 1}]}\n";

// Entries are counted from 1 in the messages, so a fault in the second element of "entries" is
// expected as "entry 2". Integer rows probe both sides of the 32-bit range: -1 and 4294967296 are
// refused, one step outside 0 to 4294967295.
std::vector<BadSource> BadSources() {
  return {
      {"SyntaxError", kGood + "{\"headword\": \"Käse\" \"entries\": []}\n", 2, true,
       "invalid JSON: syntax error"},
      {"BadUtf8InString", "{\"headword\": \"K\xE4se\"}\n", 1, true, "invalid JSON"},
      {"BlankLinesCount", "\n\n{\"headword\": \n", 3, true, "invalid JSON"},
      {"NumberAsString", kGood + "{\"headword\": \"a\", \"entries\": [{\"num0\": \"1\"}]}", 2, false,
       "field \"num0\" of entry 1 must be an integer from 0 to 4294967295, not a string"},
      {"NegativeNumber", "{\"headword\": \"a\", \"entries\": [{}, {\"num9\": -1}]}", 1, false,
       "field \"num9\" of entry 2 must be an integer from 0 to 4294967295, not -1"},
      {"NumberTooLarge", "{\"headword\": \"a\", \"entries\": [{\"num13\": 4294967296}]}", 1, false,
       "not 4294967296"},
      {"FractionalNumber", "{\"headword\": \"a\", \"entries\": [{\"num2\": 1.5}]}", 1, false,
       "not 1.5"},
      {"BooleanNumber", "{\"headword\": \"a\", \"entries\": [{\"num12\": true}]}", 1, false,
       "not a boolean"},
      {"TextAsNumber", "{\"headword\": \"a\", \"entries\": [{}, {\"text4\": 5}]}", 1, false,
       "field \"text4\" of entry 2 must be a string or null, not a number"},
      {"UnknownEntryField", "{\"headword\": \"a\", \"entries\": [{\"text2\": \"x\"}]}", 1, false,
       "unknown field \"text2\" in entry 1"},
      {"UnknownRecordField", "{\"headword\": \"a\", \"entry\": []}", 1, false,
       "unknown field \"entry\" in a record"},
      {"RepeatedField", "{\"headword\": \"a\", \"entries\": [{\"text1\": \"x\", \"text1\": \"y\"}]}",
       1, false, "field \"text1\" appears twice"},
      {"EmptyHeadword", "{\"headword\": \"\", \"entries\": []}", 1, false,
       "\"headword\" must not be empty"},
      {"NullHeadword", "{\"headword\": null}", 1, false, "\"headword\" must be a string, not null"},
      {"EntriesNotArray", "{\"headword\": \"a\", \"entries\": {}}", 1, false,
       "\"entries\" must be an array, not an object"},
      {"EntryNotObject", "{\"headword\": \"a\", \"entries\": [7]}", 1, false,
       "entry 1 must be an object, not a number"},
      {"NulInText", "{\"headword\": \"a\", \"entries\": [{\"text7\": \"a\\u0000b\"}]}", 1, false,
       "holds a NUL character"},
      {"NulInHeadword", "{\"headword\": \"\\u0000\"}", 1, false, "holds a NUL character"},
      {"HeaderAfterRecord", kGood + "{\"version\": 2}", 2, false,
       "must come before the first record"},
      {"SecondHeader", "{\"version\": 2}\n{\"version\": 2}", 2, false, "a second header line"},
      {"VersionThree", "{\"version\": 3}", 1, false, "\"version\" must be 1 or 2, not 3"},
      {"VersionOneWithName", "{\"version\": 1, \"name\": \"x\"}", 1, false,
       "\"name\" needs \"version\": 2"},
      {"HeaderWithoutVersion", "{\"number\": 3}", 1, false, "the header needs \"version\""},
      {"UnknownHeaderField", "{\"version\": 2, \"title\": \"x\"}", 1, false,
       "unknown field \"title\" in the header"},
      {"NameAsNumber", "{\"version\": 2, \"name\": 1}", 1, false,
       "\"name\" must be a string or null, not a number"},
      {"NotAnObject", "[1, 2]", 1, false, "expected a JSON object, not an array"},
      {"NeitherRecordNorHeader", "{}", 1, false, "expected a record with \"headword\""},
      {"MixedLineEnds",
       "{\"headword\": \"a\"}\r\n{\"headword\": \"b\"}\r{\"headword\": \"c\"}\n\r\n"
       "{\"headword\": 1}\r\n",
       5,
       false, "\"headword\" must be a string, not a number"},
  };
}

// text with every LF that is not part of a CRLF made lineEnd.
std::string WithLineEnds(const std::string &text, const std::string &lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += lineEnd;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Adds nothing to the GoogleTest base; it names the suite and fixes the parameter type for TEST_P.
class SourceReaderRefuses : public ::testing::TestWithParam<BadSource> {};

TEST_P(SourceReaderRefuses, WithLineAndMessageWhateverTheLineEnds) {
  const BadSource &bad = GetParam();
  for (const char *lineEnd : {"\n", "\r\n", "\r"}) {
    // lineEnd[1] is looked at only when the first character is a CR; for "\r" it is then the
    // terminating NUL, which selects "CR".
    SCOPED_TRACE(lineEnd[0] == '\n' ? "LF" : lineEnd[1] == '\n' ? "CRLF" : "CR");
    const SourceReadResult result = SourceJson_Read(WithLineEnds(bad.text, lineEnd));
    // Stops this case if the text was accepted, since line, column and message describe a refusal.
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.line, bad.line);
    // Column 0 stands for no column, so the comparison turns the number into the flag of the
    // table.
    EXPECT_EQ(result.column != 0, bad.hasColumn) << result.column;
    EXPECT_NE(result.error.find(bad.message), std::string::npos) << result.error;
  }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SourceReaderRefuses, ::testing::ValuesIn(BadSources()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SourceReader, ReadsHeaderRecordsDefaultsAndNulls) {
  // One text gathers the lenient cases: a byte order mark before the header, CRLF and LF ends side
  // by side, a blank line between header and records, null for a text, and a record without
  // "entries". 4294967295 is the largest number the format takes.
  const std::string text =
      "\xEF\xBB\xBF{\"version\": 2, \"number\": 4294967295, \"name\": \"Küche\", "
      "\"description\": null}\r\n"
      "\n"
      "{\"headword\": \"Käse\", \"entries\": [{\"num0\": 7, \"text1\": \"\", \"text3\": null}, "
      "{}]}\r\n"
      "{\"headword\": \"Haus\"}\n";
  const SourceReadResult result = SourceJson_Read(text);
  // Later lines index into records and entries, so a refusal has to end the test here, with its
  // line and message.
  ASSERT_TRUE(result.ok) << result.line << ": " << result.error;
  const DictSource &source = result.source;
  EXPECT_EQ(source.header.version, 2u);
  EXPECT_EQ(source.header.number, 4294967295u);
  EXPECT_EQ(source.header.name, std::optional<std::string>("Küche"));
  EXPECT_FALSE(source.header.description.has_value());
  ASSERT_EQ(source.records.size(), 2u);
  EXPECT_EQ(source.records[0].headword, "Käse");
  ASSERT_EQ(source.records[0].entries.size(), 2u);
  const DictSourceEntry &entry = source.records[0].entries[0];
  EXPECT_EQ(entry.num0, 7u);
  // A number left out of an entry reads as 0.
  EXPECT_EQ(entry.num2, 0u);
  // An empty string is a value of its own. It must not fall together with null or a missing field,
  // which both leave the optional without a value, as text3 and text14 show.
  EXPECT_EQ(entry.text1, std::optional<std::string>(""));
  EXPECT_FALSE(entry.text3.has_value());
  EXPECT_FALSE(entry.text14.has_value());
  EXPECT_TRUE(source.records[1].entries.empty());
}

// The reader writes each record over the one before: nothing of a record
// with more entries, texts or numbers stays behind in the next one.
TEST(SourceReader, ReadsEachRecordAsIfItStoodAlone) {
  // The records are ordered so that each one leaves something for the next to inherit by mistake:
  // "b" has a null where "a" had an allocated text and 3 where it had 9, "c" has no entries at
  // all, "d" grows to four, two of them empty, and "e" shrinks to one.
  const std::vector<std::string> lines = {
      R"({"headword": "a", "entries": [{"num0": 1, "text1": "long enough to be allocated", )"
      R"("text3": "x", "num13": 9}, {"text14": "y"}, {"num2": 2}]})",
      R"({"headword": "b", "entries": [{"text1": null, "num13": 3}, {}]})",
      R"({"headword": "c"})",
      R"({"headword": "d", "entries": [{"text3": ""}, {"text1": "z", "text14": null}, {}, {}]})",
      R"({"headword": "e", "entries": [{"num0": 5}]})",
  };
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  const SourceReadResult whole = SourceJson_Read(text);
  ASSERT_TRUE(whole.ok) << whole.line << ": " << whole.error;
  ASSERT_EQ(whole.source.records.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // A separate read has no earlier record to inherit from, so its result serves as the expected
    // one. The line is passed without its LF, which a last line may lack.
    const SourceReadResult alone = SourceJson_Read(lines[i]);
    ASSERT_TRUE(alone.ok && alone.source.records.size() == 1);
    // Both records are turned into their stored form and compared as bytes, which saves comparing
    // the fields one by one.
    std::string expected, got;
    DictSource_AppendRecord(expected, alone.source.records[0]);
    DictSource_AppendRecord(got, whole.source.records[i]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(whole.source.records[i].entries.size(), alone.source.records[0].entries.size());
  }
}

TEST(SourceReader, WithoutHeaderIsVersionOne) {
  const SourceReadResult result = SourceJson_Read(kGood);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.source.header.version, 1u);
  EXPECT_FALSE(result.source.header.name.has_value());
}

TEST(SourceWriter, CanonicalFormKeepsFileOrderAndLeavesOutDefaults) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 7;
  source.header.name = "Küche";
  // The fields are set out of order to show that the order of assignment does not matter: the text
  // comes out as num0, text1, num9, text10, text14, numbers and texts interleaved.
  DictSourceEntry entry;
  entry.num0 = 1;
  entry.text14 = "a\"b\\c";
  entry.num9 = 2;
  entry.text1 = "";
  entry.text10 = "x";
  // The second, empty entry must still be written, as {}, or the number of entries would change on
  // the way back.
  source.records.push_back({"Käse", true, {entry, DictSourceEntry{}}});
  const SourceWriteResult written = SourceJson_Write(source);
  // The unset description and the zero numbers are missing from the text, while text1 is written
  // as "" because it holds a value.
  EXPECT_EQ(written.text,
            "{\"version\": 2, \"number\": 7, \"name\": \"Küche\"}\n"
            "{\"headword\": \"Käse\", \"entries\": [{\"num0\": 1, \"text1\": \"\", \"num9\": 2, "
            "\"text10\": \"x\", \"text14\": \"a\\\"b\\\\c\"}, {}]}\n");
  EXPECT_TRUE(written.faithful);
  EXPECT_TRUE(written.notes.empty());
}

// Every text is written as the JSON library writes a string: each control
// byte, quote and backslash escaped, UTF-8 as it is, bytes that are not
// UTF-8 as U+FFFD.
TEST(SourceWriter, WritesEachTextAsTheJsonLibraryDoes) {
  // Valid sequences of two, three and four bytes come first, then broken ones: a byte that never
  // occurs in UTF-8, sequences cut short and a lone continuation byte. The literal "\xFF" "a\xC3"
  // is split because the letter a is a hex digit and would otherwise be read into the escape.
  std::vector<std::string> texts = {"", "\"\\/", "K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x98\x80",
                                    "\xFF" "a\xC3", "x\xE2\x82", "\x7F\x80"};
  // Covers the ASCII characters from 1 to 0x7F, each between two letters. NUL is left out; the
  // reader refuses it in a text.
  for (int c = 1; c < 0x80; ++c) texts.push_back("a" + std::string(1, static_cast<char>(c)) + "b");
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    DictSource source;
    DictSourceEntry entry;
    entry.text5 = text;
    source.records.push_back({"w", true, {entry}});
    // The arguments of dump ask for no indentation, for UTF-8 left unescaped, and for U+FFFD in
    // place of invalid bytes; with the default error handler the library would throw on those. The
    // default header adds no line, so the record is the whole text.
    const std::string expected =
        "{\"headword\": \"w\", \"entries\": [{\"text5\": " +
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "}]}\n";
    EXPECT_EQ(SourceJson_Write(source).text, expected);
  }
}

TEST(SourceWriter, TellsWhatTheFormatCannotCarry) {
  DictSource source;
  DictSourceEntry entry;
  entry.text1 = "ok";
  entry.textAreaSize = 100;
  source.records.push_back({"a", false, {entry}});
  DictSourceEntry bad;
  bad.text5 = "K\xE4se";
  source.records.push_back({"b", true, {bad}});
  const SourceWriteResult written = SourceJson_Write(source);
  EXPECT_FALSE(written.faithful);
  // The notes are indexed below, and they are expected in the order of the lines they speak of.
  ASSERT_EQ(written.notes.size(), 3u);
  EXPECT_NE(written.notes[0].find("line 1: the headword is stored without"), std::string::npos);
  EXPECT_NE(written.notes[1].find("line 1: entry 1 has a text area of 100 bytes"),
            std::string::npos);
  EXPECT_NE(written.notes[2].find("line 2: text5 of entry 1 is not valid UTF-8"),
            std::string::npos);
  EXPECT_NE(written.text.find("K\xEF\xBF\xBDse"), std::string::npos);  // U+FFFD
}

// What a line reader made of lines: its result, each record in its stored
// form, and the verdict on each line.
std::string ReadLines(const std::vector<std::string> &lines, bool textChecked, bool withoutSimd) {
  const SourceRecordSink none;  // the reader keeps a reference
  const std::unique_ptr<SourceLineReader> reader =
      SourceJson_LineReader(none, textChecked, withoutSimd);
  std::string out;
  std::size_t number = 0;
  for (const std::string &line : lines) {
    // Reading goes on after a refused line, so the verdicts on the lines behind it are compared
    // too. The line end is passed apart from the line, and the numbers start at 1.
    out += std::to_string(static_cast<int>(reader->Line(line, "\n", ++number))) + " ";
  }
  const SourceReadResult &result = reader->result();
  out += result.error + " @" + std::to_string(result.line) + ":" + std::to_string(result.column);
  for (const DictSourceRecord &record : result.source.records) {
    // The entry count is put in front of the stored form, so a difference in it shows up by
    // itself.
    out += "\n" + std::to_string(record.entries.size()) + " ";
    DictSource_AppendRecord(out, record);
  }
  return out;
}

// Each line, behind a record that leaves texts, numbers and entries for it
// to write over, gives the same records and the same message with and
// without the SIMD reader (which takes the usual lines and hands on the rest).
TEST(SourceReader, GivesTheSameRecordsAndMessagesWithAndWithoutSimdReader) {
  const std::string before =
      R"({"headword": "before", "entries": [{"num0": 4, "text1": "an older text", "text3": "x",)"
      R"( "num13": 8, "text14": "z"}, {"text5": "y", "num2": 1}, {"text8": "w"}]})";
  const std::vector<std::string> lines = {
      R"({"headword": "Haus", "entries": [{"num0": 1, "text1": "das Haus"}, {"text3": null}]})",
      " \t{ \"headword\" :\"a\" ,\"entries\" : [ { \"num0\" : 12 , \"text1\" : null } , {} ] } \t",
      R"({"entries": [{"text4": "b"}], "headword": "a"})",
      R"({"headword": "a", "entries": []})",
      R"({"headword": "a"})",
      R"({"headword": "a", "entries": [{"text1": "", "text14": "", "num9": 0}]})",
      R"({"headword": "a", "entries": [{"num0": 4294967295, "num11": 0, "num12": 7}]})",
      R"({"headword": "\"q\" \\ \/ \b\f\n\r\t", "entries": [{"text6": "\t\"\\"}]})",
      R"({"headword": "K\u00e4se", "entries": [{"text7": "\ud83d\ude00"}]})",
      R"({"headword": "a", "entries": [{"text7": "\ud83d"}]})",
      R"({"headword": "a", "entries": [{"text7": "\ude00x"}]})",
      R"({"headword": "a", "entries": [{"text7": "a\u0000b"}]})",
      R"({"head\u0077ord": "a"})",
      R"({"head\/word": "a"})",
      R"({"headword": "a\x"})",
      "{\"headword\": \"a\tb\"}",
      "{\"headword\": \"K\xC3\xA4se \xF0\x9F\x98\x80\", \"entries\": [{\"text1\": \"\xE2\x82\xAC\"}]}",
      "{\"headword\": \"K\xE4se\"}",
      "{\"headword\": \"\xC0\xAF\"}",
      "{\"headword\": \"\xED\xA0\x80\"}",
      std::string("{\"headword\": \"a\0b\"}", 19),
      R"({"headword": "a", "headword": "b"})",
      R"({"headword": "a", "entries": [], "entries": []})",
      R"({"headword": "a", "entries": [{"num0": 1, "num0": 1}]})",
      R"({"headword": "a", "entries": [{"text1": "x", "text1": "x"}]})",
      R"({"headword": "a", "x": 1})",
      R"({"headword": "a", "entries": [{"text2": "x"}]})",
      R"({"headword": "a", "entries": [{"num00": 1}, {"num01": 1}]})",
      R"({"headword": "a", "entries": [{"text": "x"}]})",
      R"({"headword": "a", "entries": [{"text1": {"text1": "x"}}]})",
      R"({"headword": "a", "entries": [{"text1": ["x"]}]})",
      R"({"headword": "a", "entries": [[{}]]})",
      R"({"headword": "a", "entries": [{"num0": 4294967296}]})",
      R"({"headword": "a", "entries": [{"num0": 18446744073709551616}]})",
      R"({"headword": "a", "entries": [{"num0": 99999999999999999999999}]})",
      R"({"headword": "a", "entries": [{"num0": -0}]})",
      R"({"headword": "a", "entries": [{"num0": -1}]})",
      R"({"headword": "a", "entries": [{"num0": 01}]})",
      R"({"headword": "a", "entries": [{"num0": 1.0}, {"num2": 1e3}, {"num9": 0.5}]})",
      R"({"headword": "a", "entries": [{"num0": true}]})",
      R"({"headword": "a", "entries": [{"text1": false}]})",
      R"({"headword": "a", "entries": [{"num0": null}]})",
      R"({"headword": "a", "entries": [{"text1": nul}]})",
      R"({"headword": "a", "entries": [{"text1": nulll}]})",
      R"({"headword": "a", "entries": [{"text1": 5}]})",
      R"({"headword": null})",
      R"({"headword": ""})",
      R"({"headword": 5})",
      R"({"headword": "a", "entries": null})",
      R"({"headword": "a", "entries": {}})",
      R"({"headword": "a", "entries": [5]})",
      R"({"entries": []})",
      R"({})",
      R"({"headword": "a"} x)",
      R"({"headword": "a"}})",
      R"({"headword": "a"}])",
      R"({"headword": "a"}{"headword": "b"})",
      R"({"headword": "a" "entries": []})",
      R"({"headword": "a",})",
      R"({"headword": "a", "entries": [{},]})",
      R"({"headword": "a", "entries": [{"num0" 1}]})",
      R"({"headword": "a", "entries": [{}})",
      R"({"headword": "a")",
      R"({"headword": "a)",
      R"({'headword': 'a'})",
      R"({headword: "a"})",
      R"({"version": 2, "name": "n"})",
      R"([{"headword": "a"}])",
      R"("headword")",
      "7",
      "",
      "{\"headword\": \"" + std::string(200, 'x') + "\", \"entries\": [" +
          std::string(R"({"text10": "long text of an entry past the reader's padding", "num13": 3},)") +
          R"({}, {"num0": 2}]})",
  };
  // Guards the comparisons below: if ReadLines returned no records at all, both sides would agree
  // and the test would prove nothing.
  ASSERT_NE(ReadLines({before}, false, false).find("before"), std::string::npos);
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    // The first "before" fills the fields that the line must overwrite; the second shows whether
    // the line leaves the reader in the same state on both paths.
    const std::vector<std::string> input = {before, line, before};
    EXPECT_EQ(ReadLines(input, false, false), ReadLines(input, false, true));
    // The checked input the pack command feeds holds UTF-8 and no NUL.
    if (Utf8_IsValid(line) && line.find('\0') == std::string::npos) {
      EXPECT_EQ(ReadLines(input, true, false), ReadLines(input, true, true));
    }
  }
}

// Tricky texts survive writer -> reader -> writer in every slot.
TEST(SourceReaderWriter, AreInverseOnTrickyTexts) {
  const std::vector<std::string> texts = {
      "Käse Öl Übel äöü ÄÖÜ", "Straße", "Bœuf Œuvre", "2,50 €", "Ćevapčići „Zitat“",
      "", "a'|'b'|'c", "'|'|'", "quote \" backslash \\ slash / tab \t",
      std::string(300, 'x') + "ü", "\xF0\x9F\x98\x80 U+1F600"};
  DictSource source = test::TrickySource(texts);
  source.header.number = 1;
  // An empty name is set on purpose: it has to come back as a value, not as a missing field.
  source.header.name = "";
  source.header.description = texts[0];
  const SourceWriteResult first = SourceJson_Write(source);
  // Without a faithful first text the round trip would start from altered data.
  ASSERT_TRUE(first.faithful);
  const SourceReadResult read = SourceJson_Read(first.text);
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  ASSERT_EQ(read.source.records.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // at() throws if an entry is missing, where [] would read out of bounds.
    EXPECT_EQ(read.source.records[i].entries.at(0).text7, texts[i]);
    EXPECT_FALSE(read.source.records[i].entries.at(1).text7.has_value());
  }
  // The loop looks only at text7; equal bytes in the second writing cover the other slots and the
  // header.
  EXPECT_EQ(SourceJson_Write(read.source).text, first.text);
}

}  // namespace
}  // namespace kivdict::tool
