// The whole-input check that every source format goes through: what is no
// UTF-8 text (UTF-16 and UTF-32, binary data, a NUL byte, bytes that are not
// UTF-8) is named with its line and byte column, the same in every format,
// whichever line ends the file has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/source_format.h"
#include "tools/source_text.h"

namespace kivdict::tool {
namespace {

// Feeds damaged source texts to Source_Read and checks that each is refused with the expected
// line, byte column and advice; beside that it checks texts that SourceText_Check lets pass and
// how lines are cut and counted. BadTexts holds its rows as lists of lines. The parameterised test
// joins them with one line end at a time, widens them to UTF-16 or UTF-32 where the row asks for
// it, and reads the result as JSON Lines, CSV and TSV. A row thus gives nine readings that must
// agree on place and message, whether or not its lines would parse in that format.
const std::vector<std::string> kLineEnds = {"\n", "\r\n", "\r"};

// The last line gets its line end as well, so the row {"Haus", "Caf\xC3"} does not stop at 0xC3:
// the cut character is followed by LF, CRLF or CR.
std::string Join(const std::vector<std::string> &lines, const std::string &lineEnd) {
  std::string text;
  for (const std::string &line : lines) text += line + lineEnd;
  return text;
}

// text in UTF-16 or UTF-32 (size 2 or 4) with each byte of text (ASCII) at
// offset low of its unit, after the byte order mark bom.
std::string Widen(const std::string &text, std::size_t size, std::size_t low,
                  const std::string &bom) {
  std::string wide = bom;
  for (char c : text) {
    // The unit starts as zero bytes and only one is filled: 'h' with size 2 becomes 68 00 for low
    // 0 and 00 68 for low 1. The two UTF-8 bytes of the ä in kCsv become two units.
    std::string unit(size, '\0');
    unit[low] = c;
    wide += unit;
  }
  return wide;
}

// The defaults, which a row gets from {}, mean a text of single bytes that is not widened; bom
// then goes unused.
struct Encoded {
  std::string bom;
  std::size_t size = 1, low = 0;
};

struct BadText {
  const char *name;
  std::vector<std::string> lines;
  Encoded encoded;
  std::size_t line, column;
  std::vector<std::string> messages;  // parts of the error
  bool advice;                        // names the conversion, "FILE > FILE-utf8.csv"
};

void PrintTo(const BadText &b, std::ostream *os) { *os << b.name; }

const std::vector<std::string> kCsv = {"headword,num0,text1", "Haus,1,x", "Käse,2,y"};
// Built from a count because a string made from the literal "\0" alone would be empty.
const std::string kNul(1, '\0');

// Columns count bytes, not characters: in BeyondTheLastCodePoint the first character takes bytes 1
// to 4 and the space byte 5, so 0xF4 stands at 6. In Latin1AfterByteOrderMark the text up to the x
// fills columns 1 to 15, ten ä take 20 bytes, then two spaces and K lead to 0xE4 at 39; the three
// bytes of the mark are left out.
std::vector<BadText> BadTexts() {
  const std::string utf16 = "and kivdict reads UTF-8 only: save it as UTF-8";
  return {
      {"Utf16LittleEndianWithMark", kCsv, {"\xFF\xFE", 2, 0}, 1, 0,
       {"the source is UTF-16 text (little-endian, with a byte order mark)", utf16,
        "convert it from UTF-16, e.g. iconv -f UTF-16 -t UTF-8 FILE"},
       true},
      {"Utf16BigEndianWithMark", kCsv, {"\xFE\xFF", 2, 1}, 1, 0,
       {"UTF-16 text (big-endian, with a byte order mark)", "iconv -f UTF-16 -t UTF-8"}, true},
      {"Utf16LittleEndianWithoutMark", kCsv, {"", 2, 0}, 1, 0,
       {"UTF-16 text (little-endian, without a byte order mark)", "iconv -f UTF-16LE -t UTF-8"},
       true},
      {"Utf16BigEndianWithoutMark", {"{\"headword\": \"Haus\"}"}, {"", 2, 1}, 1, 0,
       {"UTF-16 text (big-endian, without a byte order mark)", "iconv -f UTF-16BE -t UTF-8"},
       true},
      {"Utf32LittleEndianWithMark", kCsv, {std::string("\xFF\xFE\0\0", 4), 4, 0}, 1, 0,
       {"UTF-32 text (little-endian, with a byte order mark)", "iconv -f UTF-32 -t UTF-8"}, true},
      {"Utf32BigEndianWithoutMark", kCsv, {"", 4, 3}, 1, 0,
       {"UTF-32 text (big-endian, without a byte order mark)", "iconv -f UTF-32BE -t UTF-8"},
       true},
      {"NulByte", {"headword,text1", "a,x", "b,\"x" + kNul + "y\""}, {}, 3, 5,
       {"a NUL byte, which a source cannot hold: a source is text"}, false},
      {"StrayNulIsNoBinaryData", {kNul + "headword,text1", "a,x"}, {}, 1, 1,
       {"a NUL byte, which a source cannot hold"}, false},
      {"BinaryData", {"\x10\x11\x12\x13\x14", "\x15" + kNul + "\x16\x17"}, {}, 2, 2,
       {"a NUL byte: this looks like binary data, not a source", "the arguments are pack "
        "SOURCE OUTPUT (are they swapped?)"},
       false},
      {"BinaryDataNotUtf8", {"\x10\x11\x12\x13\x9C\x14"}, {}, 1, 5,
       {"byte 0x9C, which is not UTF-8: this looks like binary data", "(are they swapped?)"},
       false},
      {"Latin1", {"headword,num0,text1", "Haus,1,x", "K\xE4se,2,y"}, {}, 3, 2,
       {"not UTF-8 text: byte 0xE4 in \"K\\xE4se,2,y\" is not part of a UTF-8 character; the "
        "file is in another encoding, and kivdict reads UTF-8 only",
        "convert it from its encoding, e.g. iconv -f WINDOWS-1252 -t UTF-8 FILE"},
       true},
      // The column counts bytes after a UTF-8 byte order mark, and the
      // excerpt keeps to the line and to whole characters.
      {"Latin1AfterByteOrderMark",
       {"\xEF\xBB\xBF{\"headword\": \"xääääääääää  K\xE4söööööööööö\"}"}, {}, 1, 39,
       {"byte 0xE4 in \"ääääää  K\\xE4sööööööö\" is"}, true},
      {"CutShortAtTheEnd", {"Haus", "Caf\xC3"}, {}, 2, 4, {"byte 0xC3"}, true},
      {"Overlong", {"a\xC0\xAF"}, {}, 1, 2, {"byte 0xC0"}, true},
      {"Surrogate", {"ab\xED\xA0\x80"}, {}, 1, 3, {"byte 0xED"}, true},
      {"BeyondTheLastCodePoint", {"\xF0\x9F\x98\x80 \xF4\x90\x80\x80"}, {}, 1, 6, {"byte 0xF4"},
       true},
      {"LoneContinuationByte", {"Haus", "", "x\x80"}, {}, 3, 2, {"byte 0x80"}, true},
  };
}

class SourceTextRefuses : public ::testing::TestWithParam<BadText> {};

TEST_P(SourceTextRefuses, WithLineAndColumnInEveryFormatAndLineEndStyle) {
  const BadText &bad = GetParam();
  const std::vector<std::pair<SourceFormat, std::string>> formats = {
      {SourceFormat::kJsonLines, ".jsonl"}, {SourceFormat::kCsv, ".csv"},
      {SourceFormat::kTsv, ".tsv"}};
  for (const std::string &lineEnd : kLineEnds) {
    // Joined before widening, so that the line ends are widened too.
    std::string text = Join(bad.lines, lineEnd);
    if (bad.encoded.size > 1) {
      text = Widen(text, bad.encoded.size, bad.encoded.low, bad.encoded.bom);
    }
    for (const auto &[format, extension] : formats) {
      SCOPED_TRACE(extension + (lineEnd == "\n" ? " LF" : lineEnd == "\r" ? " CR" : " CRLF"));
      const SourceReadResult read = Source_Read(text, format);
      ASSERT_FALSE(read.ok);
      EXPECT_EQ(read.line, bad.line) << read.error;
      EXPECT_EQ(read.column, bad.column) << read.error;
      for (const std::string &message : bad.messages) {
        EXPECT_NE(read.error.find(message), std::string::npos) << read.error;
      }
      if (bad.advice) {
        EXPECT_NE(read.error.find("FILE > FILE-utf8" + extension), std::string::npos)
            << read.error;
        // The spreadsheet hint must be there for CSV and must be absent for the other two formats.
        EXPECT_EQ(read.error.find("\"CSV UTF-8\" in a spreadsheet") != std::string::npos,
                  format == SourceFormat::kCsv)
            << read.error;
      }
      // Compares both ways: a text in another encoding must not draw the question about swapped
      // arguments.
      EXPECT_EQ(read.error.find("swapped") != std::string::npos,
                bad.messages.back().find("swapped") != std::string::npos)
          << read.error;
    }
  }
}

// The row's name becomes part of the test's name, so GoogleTest needs it unique and without spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SourceTextRefuses, ::testing::ValuesIn(BadTexts()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(SourceText, TakesUtf8TextWithOrWithoutByteOrderMark) {
  for (const std::string &text :
       {std::string(), std::string("\xEF\xBB\xBF"), Join(kCsv, "\r\n"),
        std::string("\xEF\xBB\xBF{\"headword\": \"\xF0\x9F\x98\x80 Bœuf\"}\r")}) {
    EXPECT_FALSE(SourceText_Check(text, SourceFormat::kCsv).has_value()) << text;
  }
  // A few ASCII characters with zero bytes between them are UTF-16; a
  // single character and a zero byte are not enough to tell.
  EXPECT_FALSE(SourceText_Check(std::string("h\0", 2), SourceFormat::kCsv)->message.starts_with(
      "the source is UTF-16"));
}

TEST(SourceText, LineEndsAreLfCrlfAndCrAlone) {
  const std::string text = "a\nb\r\nc\rd\r\re";
  std::vector<std::string> lines;
  // The third argument of SourceText_LineEnd receives the start of the next line, past the whole
  // line end: for "b\r\n" at 2 the end is 3 and next is 5. After "e", which has no line end, next
  // has to reach text.size() or the loop would not finish. The two CRs after d enclose an empty
  // line.
  for (std::size_t start = 0, next = 0; start < text.size(); start = next) {
    const std::size_t end = SourceText_LineEnd(text, start, next);
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(SourceText_CountLineEnds(text), 5u);
  EXPECT_EQ(SourceText_CountLineEnds("x\r"), 1u);
  EXPECT_EQ(SourceText_CountLineEnds("\n\r\n\r"), 3u);
}

}  // namespace
}  // namespace kivdict::tool
