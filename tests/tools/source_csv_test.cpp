// The CSV and TSV source: what the reader takes (resource rows, any columns
// in any order, RFC 4180 quoting, absent and empty texts, headwords without
// entries, rows grouped by headword), what it refuses with the line, and
// that writer and reader are inverse in both formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "tools/source_csv.h"
#include "tools/source_format.h"
#include "tricky_source.h"
#include "tools/source_json.h"

namespace kivdict::tool {
namespace {

// One text carries the rules for a good file together: a byte order mark, CRLF ends, four resource
// rows, a header row with the headword in second place, and rows that are to become four records.
TEST(CsvReader, ReadsResourceRowsColumnsQuotingAndGroups) {
  const std::string text =
      "\xEF\xBB\xBF" "version,2\r\n"
      "number,7\r\n"
      "name,\"Küche, \"\"neu\"\"\"\r\n"
      "description,\"\"\r\n"
      "text6,headword,num0,text1\r\n"
      "\"zwei\nZeilen\",Käse,1,\r\n"
      ",Käse,2,\"\"\r\n"
      ",,,\r\n"
      "\r\n"
      ",Haus,,\r\n"
      "\" Rand \",Boot,,\r\n"
      ",Käse,3,x\r\n";
  const SourceReadResult read = SourceCsv_Read(text, ',');
  // An ASSERT, since the checks below index into records that a refused text would not have; the
  // reader's line and message are printed with it.
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  const DictSource &source = read.source;
  EXPECT_EQ(source.header.version, 2u);
  EXPECT_EQ(source.header.number, 7u);
  EXPECT_EQ(source.header.name, std::optional<std::string>("Küche, \"neu\""));
  // The description's cell is a quoted empty one, so the text is present and empty, which is not
  // the same as having no description row.
  EXPECT_EQ(source.header.description, std::optional<std::string>(""));
  // The two Käse rows that follow each other make one record. The row of bare commas and the empty
  // line make none, and are not refused for their empty headword either, unlike a row such as
  // ",1,x".
  ASSERT_EQ(source.records.size(), 4u);
  EXPECT_EQ(source.records[0].headword, "Käse");
  ASSERT_EQ(source.records[0].entries.size(), 2u);
  EXPECT_EQ(source.records[0].entries[0].text6, std::optional<std::string>("zwei\nZeilen"));
  EXPECT_EQ(source.records[0].entries[0].num0, 1u);
  EXPECT_FALSE(source.records[0].entries[0].text1.has_value());  // empty, unquoted: absent
  EXPECT_EQ(source.records[0].entries[1].text1, std::optional<std::string>(""));  // "": empty
  EXPECT_FALSE(source.records[0].entries[1].text6.has_value());
  EXPECT_EQ(source.records[1].headword, "Haus");
  EXPECT_TRUE(source.records[1].entries.empty());  // no entry cell: a headword alone
  EXPECT_EQ(source.records[2].entries.at(0).text6, std::optional<std::string>(" Rand "));
  EXPECT_EQ(source.records[3].headword, "Käse");  // back again: a record of its own
  // Lines: a row is known by the line it starts on.
  EXPECT_EQ(read.locations.records, (std::vector<std::size_t>{6, 11, 12, 13}));
  // The second entry is at 8, not 7: the line end within "zwei\nZeilen" counts as a line of the
  // file.
  EXPECT_EQ(read.locations.entries[0], (std::vector<std::size_t>{6, 8}));
  EXPECT_EQ(read.locations.name, 3u);
}

// Old spreadsheets end lines with CR alone; in a quoted cell a line end is
// the cell's own, kept as it is.
TEST(CsvReader, CrLineEndsCountAndQuotedCellsKeepTheirs) {
  const std::string text =
      "headword,text1\r\"a\",\"x\ry\"\r\"b\",\"p\r\nq\"\rc,\"z\n\"\r\rd,w";
  const SourceReadResult read = SourceCsv_Read(text, ',');
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  ASSERT_EQ(read.source.records.size(), 4u);
  EXPECT_EQ(read.source.records[0].entries.at(0).text1, std::optional<std::string>("x\ry"));
  EXPECT_EQ(read.source.records[1].entries.at(0).text1, std::optional<std::string>("p\r\nq"));
  EXPECT_EQ(read.source.records[2].entries.at(0).text1, std::optional<std::string>("z\n"));
  EXPECT_EQ(read.source.records[3].entries.at(0).text1, std::optional<std::string>("w"));
  EXPECT_EQ(read.locations.records, (std::vector<std::size_t>{2, 4, 6, 9}));
}

// A row is known by the line it starts on, also when its first cell spans
// lines, empty ones among them, and a row that begins on a line without
// content is not taken for one under way.
TEST(CsvReader, RowsThatSpanEmptyLinesKeepTheLineTheyStartOn) {
  const std::string text = "headword,text1\n\n\"a\n\nb\",\"\n\n\"\n\nc,x\n\"d\n\",1\n";
  const SourceReadResult read = SourceCsv_Read(text + "e,\"\n\nf\"\n", ',');
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  EXPECT_EQ(read.locations.records, (std::vector<std::size_t>{3, 9, 10, 12}));
  EXPECT_EQ(read.source.records.at(0).entries.at(0).text1, std::optional<std::string>("\n\n"));

  const SourceReadResult bad = SourceCsv_Read("headword,num0\n\n\"a\n\nb\",x\n", ',');
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.line, 3u) << bad.error;
}

TEST(CsvReader, TsvUsesTabsAndTheSameQuoting) {
  // The tab within quotes belongs to the cell, and the comma in the last cell is plain content,
  // because only the given delimiter separates.
  const SourceReadResult read =
      SourceCsv_Read("headword\ttext1\ttext3\nHaus\t\"a\tb\"\ta,b c\n", '\t');
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.source.records.size(), 1u);
  EXPECT_EQ(read.source.records[0].entries.at(0).text1, std::optional<std::string>("a\tb"));
  // Without resource rows the name is absent, not empty.
  EXPECT_FALSE(read.source.header.name.has_value());
}

// One text the reader must refuse, with the line and message it must give. The delimiter comes
// last and has a default, so that only the TSV cases need to state it.
struct BadCsv {
  // Also becomes the test's name, so it must be unique in the table and made of letters and digits
  // only.
  const char *name;
  std::string text;
  std::size_t line;
  // A part of the expected error, not the whole. Whether it contains the word "separated" matters
  // too: that tells if the hint about a wrong separator is expected.
  std::string message;
  char delimiter = ',';
};

// GoogleTest finds this by the argument's type and prints the case's name with a failure, instead
// of the bytes of the struct.
void PrintTo(const BadCsv &b, std::ostream *os) { *os << b.name; }

std::vector<BadCsv> BadCsvs() {
  const std::string header = "headword,num0,text1\n";
  return {
      {"UnknownColumn", "headword,text2\n", 1,
       "unknown column \"text2\" in the header row (the columns are headword, num0, text1,"},
      {"RepeatedColumn", "headword,text1,text1\n", 1, "the column \"text1\" appears twice"},
      {"NoHeadwordColumn", "num0,text1\n1,a\n", 1, "the header row has no \"headword\" column"},
      {"NoHeaderRow", "", 1, "no header row"},
      {"TooFewCells", header + "a,1,x\nb,2\n", 3,
       "the row has 2 cells where the header row names 3 columns"},
      {"NumberNotInteger", header + "a,1.5,x\n", 2,
       "column \"num0\" must be an integer from 0 to 4294967295, not \"1.5\""},
      {"NumberTooLarge", header + "a,4294967296,x\n", 2, "not \"4294967296\""},
      {"NegativeNumber", header + "a,-1,x\n", 2, "not \"-1\""},
      {"EmptyHeadword", header + ",1,x\n", 2, "the headword is empty"},
      {"QuotedEmptyHeadword", header + "\"\",1,x\n", 2, "the headword is empty"},
      {"NotUtf8", header + "a,1,K\xE4se\n", 2,
       "column \"text1\" is not valid UTF-8 (a bad sequence at byte 2)"},
      {"Nul", header + "a,1,\"x" + std::string(1, '\0') + "y\"\n", 2, "holds a NUL character"},
      {"QuoteInsideCell", header + "a,1,x\"y\n", 2, "invalid CSV"},
      {"TextBehindQuote", header + "a,1,\"x\"y\n", 2, "invalid CSV"},
      {"UnclosedQuote", header + "a,1,x\nb,2,\"open\nmore\n", 3,
       "a quoted cell is not closed before the end of the file"},
      {"VersionThree", "version,3\n" + header, 1, "\"version\" must be 1 or 2, not 3"},
      {"NameNeedsVersionTwo", "version,1\nname,x\n" + header, 3,
       "the resource row \"name\" needs \"version\" 2"},
      {"ResourcesWithoutVersion", "number,3\n" + header, 2, "the resource rows need \"version\""},
      {"ResourceRowTwice", "version,2\nversion,2\n" + header, 2, "appears twice"},
      {"ResourceRowTwoValues", "version,2,3\n" + header, 1, "has more than one value"},
      {"MixedLineEnds", header + "a,1,x\r\nb,1,\"two\r\nlines\"\rc,1,y\nd,x,z\n", 6,
       "column \"num0\" must be an integer"},
      // A spreadsheet's separator of another locale.
      {"SemicolonHeader", "headword;num0;text1\na;1;x\n", 1,
       "the row \"headword;num0;text1\" is one cell: the file looks \";\"-separated, but "
       "kivdict's CSV separates cells with \",\": save or export it with \",\" as the separator"},
      {"SemicolonResourceRow", "version;2\nnumber;7\nheadword;num0\n", 1,
       "the row \"version;2\" is one cell: the file looks \";\"-separated"},
      {"SemicolonQuotedHeader", "\"headword\";\"Bedeutung\"\n", 1,
       "invalid CSV: error parsing data while strict checking enabled (a quote inside a cell "
       "that is not quoted, or text behind a closing quote); the file looks \";\"-separated"},
      {"SemicolonWithoutKnownNames", "Wort;Bedeutung\n", 1,
       "unknown column \"Wort;Bedeutung\" in the header row"},
      {"TabsInCsv", "headword\ttext1\nHaus\tx\n", 1,
       "the file looks tab-separated, but kivdict's CSV separates cells with \",\": read it as "
       "TSV (--format tsv, or a .tsv name), or save it with \",\" as the separator"},
      {"CommasInTsv", "headword,text1\nHaus,x\n", 1,
       "the row \"headword,text1\" is one cell: the file looks \",\"-separated, but TSV "
       "separates cells with tabs: read it as CSV (--format csv, or a .csv name)",
       '\t'},
      {"SemicolonsInTsv", "text1 ; headword\n", 1,
       "the file looks \";\"-separated, but TSV separates cells with tabs: save or export it "
       "with tabs as the separator (or with \",\", and read it as CSV)",
       '\t'},
  };
}

// text with every LF that is not part of a CRLF made lineEnd.
std::string WithLineEnds(const std::string &text, const std::string &lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks back in text, not in out, so a CR just written is never taken for part of the input.
    // With CR as the line end, "x\r\ny\n" becomes "x\r\ny\r": the CRLF stays, and the number of
    // lines does not change.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += lineEnd;
    } else {
      out += text[i];
    }
  }
  return out;
}

class CsvReaderRefuses : public ::testing::TestWithParam<BadCsv> {};

// Runs each bad text three times, once for each line end, and expects the same line and message,
// since a CR, an LF and a CRLF count as one line end each.
TEST_P(CsvReaderRefuses, WithLineAndMessageWhateverTheLineEnds) {
  const BadCsv &bad = GetParam();
  for (const char *lineEnd : {"\n", "\r\n", "\r"}) {
    // For "\r" the second character read is the terminating zero, which is still within the
    // literal.
    SCOPED_TRACE(lineEnd[0] == '\n' ? "LF" : lineEnd[1] == '\n' ? "CRLF" : "CR");
    const SourceReadResult read = SourceCsv_Read(WithLineEnds(bad.text, lineEnd), bad.delimiter);
    ASSERT_FALSE(read.ok);
    EXPECT_EQ(read.line, bad.line) << read.error;
    EXPECT_NE(read.error.find(bad.message), std::string::npos) << read.error;
    // Holds in both directions: the hint must be there where the case expects it and must be
    // missing elsewhere. "Wort;Bedeutung" has semicolons but no known column name, so it gets the
    // plain error about an unknown column.
    EXPECT_EQ(read.error.find("separated") != std::string::npos,
              bad.message.find("separated") != std::string::npos)
        << read.error;
  }
}

// The lambda takes the test's suffix from the case's name, so a failure names the case and not its
// index in the table.
INSTANTIATE_TEST_SUITE_P(Table, CsvReaderRefuses, ::testing::ValuesIn(BadCsvs()),
                         [](const auto &param) { return std::string(param.param.name); });

// Texts that could break a separated format: both delimiters, quotes, the three line ends, blanks
// at the edges, the empty text and characters outside ASCII.
DictSource Tricky() {
  DictSource source = test::TrickySource(
      {"Käse Öl Übel", "Bœuf €", "Ćevapčići „Zitat“", "", "a'|'b", "quote \" comma , semi ;",
       "tab \t and\nnew line\r\nand CR", " leading and trailing ", "\xF0\x9F\x98\x80", "=1+2"});
  source.header.name = "Name, \"quoted\"";
  // Empty but present: it must come back as such and not as absent.
  source.header.description = "";
  // A headword without entries, which must not come back with one blank entry.
  source.records.push_back({"ohne Einträge", true, {}});
  return source;
}

// Both formats read numbers through one parser: 0 to 4294967295, in CSV as
// at most ten decimal digits, in JSON as an integer (where -0 is 0).
TEST(SourceNumbers, TheSameRangeInBothFormats) {
  struct Case {
    const char *text;
    std::optional<std::uint32_t> value;  // nullopt: refused
  };
  // 4294967295 is the largest value of 32 bits, and the next number is refused, not wrapped to 0.
  // Ten digits with leading zeros are read as 7, while eleven are refused although their value
  // would fit. Signs, blanks and hexadecimal are refused too.
  const Case csv[] = {{"0", 0u},         {"4294967295", 4294967295u}, {"0000000007", 7u},
                      {"00000000007", {}}, {"4294967296", {}},        {"+1", {}},
                      {"-1", {}},        {" 1", {}},                  {"1 ", {}},
                      {"0x10", {}}};
  for (const Case &c : csv) {
    SCOPED_TRACE(c.text);
    const SourceReadResult read =
        SourceCsv_Read(std::string("headword,num9\na,") + c.text + "\n", ',');
    // Stops the test on a mismatch, so the branch below reads a record only when there is one.
    ASSERT_EQ(read.ok, c.value.has_value()) << read.error;
    if (c.value) {
      EXPECT_EQ(read.source.records.at(0).entries.at(0).num9, *c.value);
    } else {
      EXPECT_EQ(read.error, std::string("column \"num9\" must be an integer from 0 to "
                                        "4294967295, not \"") + c.text + "\"");
    }
  }
  // 1.0 and 1e3 are whole in value but not written as integers, and a quoted 1 is a string; these
  // are refused.
  const Case json[] = {{"0", 0u},           {"-0", 0u},  {"4294967295", 4294967295u},
                       {"4294967296", {}},  {"-1", {}},  {"1.0", {}},
                       {"1e3", {}},         {"\"1\"", {}}, {"true", {}}};
  for (const Case &c : json) {
    SCOPED_TRACE(c.text);
    const SourceReadResult read = SourceJson_Read(
        std::string("{\"headword\": \"a\", \"entries\": [{\"num9\": ") + c.text + "}]}\n");
    ASSERT_EQ(read.ok, c.value.has_value()) << read.error;
    if (c.value) {
      EXPECT_EQ(read.source.records.at(0).entries.at(0).num9, *c.value);
    } else {
      // Only the beginning is compared; how the refused value is printed is left open here.
      EXPECT_NE(read.error.find("field \"num9\" of entry 1 must be an integer from 0 to "
                                "4294967295, not "),
                std::string::npos)
          << read.error;
    }
  }
}

// With a sink, the reader writes each record over the one it handed over
// before, which the sink may have swapped for a record of its own: nothing
// of that record (more entries, texts, numbers, fields the header row does
// not name) stays in the next one, read with or without the text check.
TEST(CsvReader, ReadsEachRecordAsIfItStoodAloneWhenTheSinkSwapsIn) {
  // An entry with no field at its default, so that anything the reader fails to reset shows up in
  // the comparison.
  DictSourceEntry full;
  // A row of the field table points to either a number or a text member; the null one tells which
  // to use.
  for (const auto &field : kDictSourceEntryFields) {
    if (field.number != nullptr) {
      full.*field.number = 77;
    } else {
      full.*field.text = std::string(40, 'q');
    }
  }
  // Set on its own, as the comparison by the field table below does not cover it.
  full.textAreaSize = 999;
  // Six entries are more than any record below has (three at most), so leftover ones would be
  // counted. The false flag must be turned back to true by the reader.
  const DictSourceRecord stale{std::string(40, 'h'), false, std::vector<DictSourceEntry>(6, full)};
  // Long records are followed by short ones: a with three entries comes before b with one, and c
  // has none. The second text names few columns, so that the fields it leaves out have to be
  // cleared without a cell to do it.
  const std::vector<std::string> texts = {
      "headword,num0,text1,text3,num13,text14\n"
      "a,1,long enough to be allocated,x,9,\n"
      "a,,,,,y\n"
      "a,2,,,,\n"
      "b,,\"\",,3,\n"
      "c,,,,,\n"
      "d,,z,,,\n"
      "e,5,,,,\n"
      "e,6,,w,,\n",
      "num0,headword,text1\n"  // the other fields stay absent and 0
      "1,a,x\n"
      "2,a,\n"
      ",b,\n"
      "3,c,\"\"\n",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    // The reference: the same text read without a sink, where no record of a caller's gets in.
    const SourceReadResult alone = SourceCsv_Read(text, ',');
    ASSERT_TRUE(alone.ok) << alone.line << ": " << alone.error;
    for (const bool textChecked : {false, true}) {
      SCOPED_TRACE(textChecked ? "text checked" : "text not checked");
      std::vector<DictSourceRecord> got;
      std::vector<std::vector<std::size_t>> gotLines;
      const SourceRecordSink sink = [&](const DictSourceHeader &, DictSourceRecord &record,
                                        std::size_t, std::size_t,
                                        const std::vector<std::size_t> &entryLines) {
        // A fresh copy for each call: the swap leaves the stale record with the reader as the one
        // it writes next, and the record just read in mine.
        DictSourceRecord mine = stale;
        std::swap(mine, record);
        got.push_back(std::move(mine));
        gotLines.push_back(entryLines);
      };
      const SourceReadResult read = textChecked
                                        ? Source_Read(text, SourceFormat::kCsv, {}, sink)
                                        : SourceCsv_Read(text, ',', {}, sink);
      ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
      // Checked before the loop, which indexes both lists by the same position.
      ASSERT_EQ(got.size(), alone.source.records.size());
      EXPECT_EQ(gotLines, alone.locations.entries);
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(alone.source.records[i].headword);
        const DictSourceRecord &expected = alone.source.records[i];
        EXPECT_EQ(got[i].headword, expected.headword);
        // The record swapped in had false here, so true shows that the reader sets it for each
        // record.
        EXPECT_TRUE(got[i].storeTerminator);
        ASSERT_EQ(got[i].entries.size(), expected.entries.size());
        for (std::size_t e = 0; e < expected.entries.size(); ++e) {
          for (const auto &field : kDictSourceEntryFields) {
            SCOPED_TRACE(field.name);
            if (field.number != nullptr) {
              EXPECT_EQ(got[i].entries[e].*field.number, expected.entries[e].*field.number);
            } else {
              EXPECT_EQ(got[i].entries[e].*field.text, expected.entries[e].*field.text);
            }
          }
          EXPECT_FALSE(got[i].entries[e].textAreaSize.has_value());
        }
      }
    }
  }
}

TEST(CsvReaderWriter, AreInverseInBothFormats) {
  const DictSource source = Tricky();
  // The JSON text serves as the measure of equality: two sources count as the same when they are
  // written alike.
  const std::string jsonl = SourceJson_Write(source).text;
  for (const char delimiter : {',', '\t'}) {
    SCOPED_TRACE(delimiter == ',' ? "CSV" : "TSV");
    const SourceWriteResult written = SourceCsv_Write(source, delimiter);
    ASSERT_TRUE(written.faithful);
    EXPECT_TRUE(written.notes.empty());
    const SourceReadResult read = SourceCsv_Read(written.text, delimiter);
    ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
    // Compares the content that came back; the next line compares the bytes of a second writing,
    // so the written form is stable as well.
    EXPECT_EQ(SourceJson_Write(read.source).text, jsonl);
    EXPECT_EQ(SourceCsv_Write(read.source, delimiter).text, written.text);
  }
}

TEST(CsvWriter, WritesTheCanonicalForm) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 7;
  source.header.name = std::string("Küche");
  DictSourceEntry entry;
  entry.num0 = 1;
  entry.text1 = "a\"b";
  entry.text3 = "";
  source.records.push_back({"Käse", true, {entry, DictSourceEntry{}}});
  source.records.push_back({"Haus", true, {}});
  // Texts are quoted and numbers are not. A present empty text is written as "" and an absent one
  // as nothing. The blank entry still has its zeros, which keeps it apart from Haus, whose cells
  // are all empty because it has no entries. The absent description gets no row.
  EXPECT_EQ(SourceCsv_Write(source, ',').text,
            "version,2\n"
            "number,7\n"
            "name,\"Küche\"\n"
            "headword,num0,text1,num2,text3,text4,text5,text6,text7,text8,num9,text10,num11,num12,"
            "num13,text14\n"
            "\"Käse\",1,\"a\"\"b\",0,\"\",,,,,,0,,0,0,0,\n"
            "\"Käse\",0,,0,,,,,,,0,,0,0,0,\n"
            "\"Haus\",,,,,,,,,,,,,,,\n");
}

TEST(CsvWriter, NotesWhatItCannotCarryWithTheRowsLine) {
  DictSource source;
  DictSourceEntry bad;
  bad.text5 = "K\xE4se";
  source.records.push_back({"a", true, {DictSourceEntry{}, bad}});
  const SourceWriteResult written = SourceCsv_Write(source, ',');
  EXPECT_FALSE(written.faithful);
  ASSERT_EQ(written.notes.size(), 1u);
  EXPECT_EQ(written.notes[0], "line 3: text5 of entry 2 is not valid UTF-8; its bad bytes are "
                              "written as U+FFFD");
  // The text is written in spite of the note, with the one bad byte replaced by the three bytes of
  // U+FFFD.
  EXPECT_NE(written.text.find("\"K\xEF\xBF\xBDse\""), std::string::npos);
}

// A CR alone in a text is a line end for the reader, so the writer's notes
// count it too.
TEST(CsvWriter, NotesCountTheLineEndsOfTextsAsTheReaderDoes) {
  DictSource source;
  DictSourceEntry cr;
  cr.text1 = "x\ry\r\nz";
  DictSourceEntry bad;
  bad.text1 = "K\xE4se";
  source.records.push_back({"a", true, {cr}});
  source.records.push_back({"b", true, {bad}});
  const SourceWriteResult written = SourceCsv_Write(source, ',');
  ASSERT_EQ(written.notes.size(), 1u);
  EXPECT_EQ(written.notes[0].substr(0, 8), "line 5: ") << written.notes[0];
  const SourceReadResult read = SourceCsv_Read(written.text, ',');
  ASSERT_TRUE(read.ok) << read.error;
  // Reading the written text back puts the second record on the line the note named.
  EXPECT_EQ(read.locations.records.at(1), 5u);
}

}  // namespace
}  // namespace kivdict::tool
