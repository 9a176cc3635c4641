// pack reads its source in pieces: what it writes and says does not depend
// on where the pieces end, a line (or a row that spans lines) over the limit
// stops the reading where it stands, and it needs little more memory than
// the file it writes, whatever the format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tool_runner.h"
#include "tools/commands.h"
#include "tools/source_stream.h"

namespace kivdict::tool {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ReadFileText;
using test::ScratchDir;
using ::testing::HasSubstr;

struct Piecewise {
  const char *name;
  const char *file;  // its name tells the format
  std::string text;
  bool packs;
  std::string told;  // a part of what pack prints on standard error
};

void PrintTo(const Piecewise &p, std::ostream *os) { *os << p.name; }

const std::string kRecord =
    R"({"headword": "Käse", "entries": [{"num0": 1, "text1": "L\u00f6we \ud83d\ude00 „q“"}, {}]})";

std::vector<Piecewise> PiecewiseSources() {
  return {
      {"JsonLinesWithEveryLineEnd", "a.jsonl",
       "\xEF\xBB\xBF{\"version\": 2, \"name\": \"N\"}\r\n" + kRecord + "\r" + kRecord +
           "\n\n  \t\r\n{\"entries\": [{\"num0\": -0}], \"headword\": \"b\"}\n" + kRecord,
       true, "warning: text1 of entry 1: the host code page lacks"},
      {"JsonFaultBeforeAByteThatIsNotText", "b.jsonl",
       kRecord + "\n{\"headword\": \"a\", \"headword\": \"b\"}\n" + kRecord +
           "\n{\"headword\": \"K\xE4se\"}\n",
       false, "b.jsonl:4:16: not UTF-8 text: byte 0xE4"},
      {"JsonFaultOnly", "c.jsonl", kRecord + "\r\n{\"headword\": \"a\", \"headword\": \"b\"}\r\n",
       false, "c.jsonl:2: field \"headword\" appears twice"},
      {"CsvCellsSpanningLines", "d.csv",
       "version,2\r\nheadword,num0,text1\r\n\"Haus\",1,\"a\r\n\r\nb\"\r\nHaus,2,\"x\ry\"\r"
       "Baum,,\n\"Ä\"\"ö\",3,\"\"",
       true, "wrote"},
      {"CsvUnclosedQuote", "e.csv", "headword,num0,text1\nHaus,1,\"a\nb\nc\n", false,
       "e.csv:2: a quoted cell is not closed"},
      {"TsvNulAfterRecords", "f.tsv", std::string("headword\tnum0\nHaus\t1\nBaum\t2\nx\t\0\n", 32), false,
       "f.tsv:4:3: a NUL byte"},
      {"Utf16", "g.jsonl", std::string("\xFF\xFE{\0\"\0h\0", 8), false,
       "g.jsonl:1: the source is UTF-16 text"},
  };
}

class PackInPieces : public ::testing::TestWithParam<Piecewise> {};

// Each source packed in pieces of 1, 2, 3, 7 and 64 bytes says and writes
// what it does read in the usual pieces.
TEST_P(PackInPieces, GivesWhatTheWholeSourceGives) {
  const Piecewise &c = GetParam();
  const ScratchDir dir;
  const std::string source = dir.File(c.file);
  const std::string output = dir.File("out.kdd");
  ASSERT_TRUE(DictSource_WriteBytes(source, c.text));
  struct Packed {
    int exit;
    std::string out, err, file;
  };
  const auto pack = [&](std::size_t pieceSize) {
    PackOptions options;
    options.source = source;
    options.output = output;
    options.pieceSize = pieceSize;
    std::ostringstream out, err;
    Packed packed;
    packed.exit = Command_Pack(options, out, err);
    packed.out = out.str();
    packed.err = err.str();
    packed.file = ReadFileText(output);
    fs::remove(output);
    return packed;
  };
  const Packed whole = pack(0);
  EXPECT_EQ(whole.exit, c.packs ? kExitOk : kExitFailure) << whole.err;
  EXPECT_THAT(whole.out + whole.err, HasSubstr(c.told));
  for (const std::size_t pieceSize : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
    const Packed pieces = pack(pieceSize);
    EXPECT_EQ(pieces.exit, whole.exit);
    EXPECT_EQ(pieces.out, whole.out);
    EXPECT_EQ(pieces.err, whole.err);
    EXPECT_TRUE(pieces.file == whole.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, PackInPieces, ::testing::ValuesIn(PiecewiseSources()),
                         [](const auto &p) { return std::string(p.param.name); });

// pack hands the records to a thread of their own in batches: what it says
// and writes is what it does on one thread, over many batches, with
// warnings that point back across them; and a fault in the middle, while
// that thread is busy, leaves nothing behind but the message.
TEST(ToolPack, GivesOnTwoThreadsWhatItGivesOnOne) {
  std::string jsonl, csv = "headword,num0,text1\n";
  for (int i = 0; i < 1500; ++i) {
    // Every 7th record with a character the code page lacks, every 100th
    // from the 800th on with the headword of a record batches before.
    const std::string headword = "w" + std::to_string(i >= 800 && i % 100 == 50 ? i - 800 : i);
    const std::string text = i % 7 == 0 ? "„q“" : "text " + std::to_string(i);
    jsonl += R"({"headword": ")" + headword + R"(", "entries": [{"num0": )" +
             std::to_string(i) + R"(, "text1": ")" + text + R"("}, {"num0": 7}]})" + "\n";
    csv += headword + "," + std::to_string(i) + "," + text + "\n" + headword + ",7,\n";
  }
  const std::string badLine = "{\"headword\": \"x\", \"entries\": 7}\n";
  std::size_t middle = 0;
  for (int n = 0; n < 750; ++n) middle = jsonl.find('\n', middle) + 1;
  const std::string bad = jsonl.substr(0, middle) + badLine + jsonl.substr(middle);
  struct Case {
    const char *name;
    const char *file;
    std::string text;
    bool packs;
  };
  const std::vector<Case> cases = {
      {"JsonLines", "a.jsonl", jsonl, true},
      {"Csv", "b.csv", csv, true},
      {"FaultInTheMiddle", "c.jsonl", bad, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string source = dir.File(c.file);
    ASSERT_TRUE(DictSource_WriteBytes(source, c.text));
    struct Packed {
      int exit;
      std::string out, err, file;
    };
    const auto pack = [&](bool oneThread) {
      PackOptions options;
      options.source = source;
      options.output = dir.File("out.kdd");
      options.oneThread = oneThread;
      std::ostringstream out, err;
      Packed packed;
      packed.exit = Command_Pack(options, out, err);
      packed.out = out.str();
      packed.err = err.str();
      packed.file = ReadFileText(options.output);
      fs::remove(options.output);
      // Nothing beside the source: no temporary file left.
      std::vector<std::string> left;
      for (const auto &file : fs::directory_iterator(dir.path())) {
        left.push_back(file.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{c.file});
      return packed;
    };
    const Packed two = pack(false), one = pack(true);
    EXPECT_EQ(two.exit, c.packs ? kExitOk : kExitFailure) << two.err;
    EXPECT_EQ(two.exit, one.exit);
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.err, one.err);
    EXPECT_TRUE(two.file == one.file);
    if (c.packs) {
      EXPECT_THAT(two.err, HasSubstr("warning: headword \"w650\" also stands at line "));
      EXPECT_THAT(two.out, HasSubstr("1500 records, 3000 entries"));
    } else {
      EXPECT_THAT(two.err, HasSubstr("c.jsonl:751: \"entries\" must be an array"));
      EXPECT_TRUE(two.file.empty());
    }
  }
}

// An input that never ends: its first part, then an endless line.
class EndlessInput {
 public:
  EndlessInput(std::string first, char endless) : first_(std::move(first)), endless_(endless) {}
  long Read(char *buffer, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i, ++served_) {
      buffer[i] = served_ < first_.size() ? first_[served_] : endless_;
    }
    return static_cast<long>(size);
  }
  std::size_t served() const { return served_; }

 private:
  std::string first_;
  char endless_;
  std::size_t served_ = 0;
};

// A line over the limit stops the reading as soon as it is read that far,
// in the middle of a source that would go on without end; so does a row
// whose quoted cell never closes, with the line it starts on.
TEST(SourceStream, ALineOrRowOverTheLimitStopsTheReadingWithItsLine) {
  constexpr std::size_t kLimit = 1 << 16, kPiece = 4096;
  std::string json;
  for (int i = 0; i < 100; ++i) json += kRecord + "\n";
  std::string csv = "headword,num0,text1\n";
  for (int i = 0; i < 100; ++i) csv += "w" + std::to_string(i) + ",1,x\n";
  struct Case {
    const char *name;
    SourceFormat format;
    std::string first;
    char endless;
    std::size_t pieceSize;
    SourceStreamResult::End end;
    std::size_t line, records;
  };
  const std::vector<Case> cases = {
      {"JsonEndlessLine", SourceFormat::kJsonLines, json + "{\"headword\": \"", 'x', kPiece,
       SourceStreamResult::End::kLineTooLong, 101, 100},
      {"JsonLongLineInOnePiece", SourceFormat::kJsonLines,
       json + std::string(kLimit + 1, 'x') + "\n" + json, '\n', 4 * kLimit,
       SourceStreamResult::End::kLineTooLong, 101, 100},
      // The record before the row is whole only once the row ends.
      {"CsvEndlessQuotedCell", SourceFormat::kCsv, csv + "Haus,1,\"a\n", '\n', kPiece,
       SourceStreamResult::End::kRowTooLong, 102, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EndlessInput input(c.first, c.endless);
    SourceStreamOptions options;
    options.lineLimit = kLimit;
    options.pieceSize = c.pieceSize;
    std::size_t records = 0;
    const SourceStreamResult result = Source_ReadStream(
        [&input](char *buffer, std::size_t size, int *) { return input.Read(buffer, size); },
        c.format,
        [&](const DictSourceHeader &, const DictSourceRecord &, std::size_t, std::size_t,
            const std::vector<std::size_t> &) { ++records; },
        options);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(records, c.records);
    EXPECT_LE(input.served(), c.first.size() + kLimit + 2 * c.pieceSize);
  }
}

// The limit is on lines as every message counts them: a source whose lines
// end at a CR alone (an old spreadsheet's CSV) is no single long line.
TEST(SourceStream, LinesThatEndAtACrAloneAreEachWithinTheLimit) {
  std::string csv = "headword,num0\r";
  for (int i = 0; csv.size() < 4 * 4096; ++i) csv += "w" + std::to_string(i) + ",1\r";
  std::size_t at = 0;
  SourceStreamOptions options;
  options.lineLimit = 4096;
  options.pieceSize = 1000;
  const SourceStreamResult result = Source_ReadStream(
      [&](char *buffer, std::size_t size, int *) {
        const std::size_t count = std::min(size, csv.size() - at);
        csv.copy(buffer, count, at);
        at += count;
        return static_cast<long>(count);
      },
      SourceFormat::kCsv, {}, options);
  EXPECT_EQ(result.end, SourceStreamResult::End::kRead);
  EXPECT_TRUE(result.read.ok) << result.read.error;
}

// The tool itself, with its limit of 64 MiB: the endless line of a source
// on a pipe is named with its line, and pack stops reading it (the writer
// sees the pipe close).
TEST(ToolPack, RefusesAnEndlessLineInTheMiddleOfASourceWithItsLine) {
  const ScratchDir dir;
  ChildOptions options;
  options.args = {"pack", "-", dir.File("out.kdd")};
  options.pipeStdin = true;
  options.stderrPath = dir.File("stderr.txt");
  const test::Child child = test::StartTool(options);
  ASSERT_GT(child.pid, 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::string first;
  for (int i = 0; i < 1000; ++i) first += kRecord + "\n";
  first += "{\"headword\": \"";
  bool closed = ::write(child.stdinFd, first.data(), first.size()) < 0;
  const std::string endless(1 << 16, 'x');
  std::size_t written = 0;
  // Far more than the limit, unless pack stops reading.
  while (!closed && written < (std::size_t{1} << 30)) {
    const ssize_t wrote = ::write(child.stdinFd, endless.data(), endless.size());
    closed = wrote < 0;
    if (wrote > 0) written += static_cast<std::size_t>(wrote);
  }
  ::close(child.stdinFd);
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(closed);
  EXPECT_LT(written, kMaxSourceLine + (std::size_t{16} << 20));
  EXPECT_EQ(test::WaitTool(child).exitCode, 1);
  EXPECT_EQ(ReadFileText(options.stderrPath),
            "kivdict: <stdin>:1001: the line is longer than 64 MiB, more than any record of a "
            "source needs, so pack reads no further (is it a source?)\n");
  EXPECT_FALSE(fs::exists(dir.File("out.kdd")));
}

// A source of tens of megabytes packs, from JSON Lines and from CSV, in a
// process whose address space may hold twice the file it writes: the source
// is never held whole, nor the file's bytes more than once.
TEST(ToolPack, PacksALargeSourceInTwiceTheMemoryOfTheFileItWrites) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit";
#elif defined(KIVDICT_TOOL_EMULATOR_HEADER)
  GTEST_SKIP() << "the emulator's own address space counts against the limit";
#else
  const ScratchDir dir;
  // 4000 records of 24 entries, every number and text within its field, so
  // that no warning is kept: about 24 MB of plaintext, 36 MB of JSON Lines
  // and 24 MB of CSV.
  const std::string text(20, 'x');
  DictSourceEntry entry;
  std::string entryJson, entryCsv, columns = "headword";
  for (const auto &field : kDictSourceEntryFields) {
    const std::string value = field.number != nullptr ? "7" : text;
    if (field.number != nullptr) {
      entry.*field.number = 7;
    } else {
      entry.*field.text = text;
    }
    entryJson += std::string(entryJson.empty() ? "{\"" : ", \"") + field.name + "\": " +
                 (field.number != nullptr ? value : "\"" + value + "\"");
    entryCsv += "," + value;
    columns += std::string(",") + field.name;
  }
  entryJson += "}";
  std::string entriesJson;
  for (int e = 0; e < 24; ++e) entriesJson += (e == 0 ? "" : ", ") + entryJson;
  // Every headword is "w" and five digits, so that every record has the
  // size of the first, and one line (or block of rows) serves each.
  constexpr int kRecords = 4000, kEntries = 24;
  const DictSourceRecord first{"w00000", true, std::vector<DictSourceEntry>(kEntries, entry)};
  std::string plaintext;
  DictSource_AppendHeader(plaintext, DictSourceHeader{});
  const std::size_t headerSize = plaintext.size();
  DictSource_AppendRecord(plaintext, first);
  const std::size_t fileSize =
      format::PaddedSize(headerSize + kRecords * (plaintext.size() - headerSize));
  std::string line = "{\"headword\": \"w00000\", \"entries\": [" + entriesJson + "]}\n";
  std::string rows;
  for (int e = 0; e < kEntries; ++e) rows += "w00000" + entryCsv + "\n";
  const std::size_t rowSize = rows.size() / kEntries;
  std::FILE *jsonl = std::fopen(dir.File("large.jsonl").c_str(), "wb");
  std::FILE *csv = std::fopen(dir.File("large.csv").c_str(), "wb");
  ASSERT_TRUE(jsonl != nullptr && csv != nullptr);
  const std::string header = columns + "\n";
  ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), csv), header.size());
  for (int r = 0; r < kRecords; ++r) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", r);
    line.replace(15, 5, digits);
    for (std::size_t at = 1; at < rows.size(); at += rowSize) rows.replace(at, 5, digits);
    ASSERT_EQ(std::fwrite(line.data(), 1, line.size(), jsonl), line.size());
    ASSERT_EQ(std::fwrite(rows.data(), 1, rows.size(), csv), rows.size());
  }
  ASSERT_EQ(std::fclose(jsonl), 0);
  ASSERT_EQ(std::fclose(csv), 0);

  for (const char *name : {"large.jsonl", "large.csv"}) {
    SCOPED_TRACE(name);
    ChildOptions options;
    options.args = {"pack", "-q", dir.File(name), dir.File(std::string(name) + ".kdd")};
    options.addressSpaceLimit = 2 * fileSize;
    options.stderrPath = dir.File("stderr.txt");
    const test::Child child = test::StartTool(options);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(test::WaitTool(child).exitCode, 0) << ReadFileText(options.stderrPath);
    EXPECT_EQ(fs::file_size(options.args.back()), fileSize);
  }
  EXPECT_TRUE(ReadFileText(dir.File("large.jsonl.kdd")) == ReadFileText(dir.File("large.csv.kdd")));
#endif
}

}  // namespace
}  // namespace kivdict::tool
