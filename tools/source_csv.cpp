// CSV and TSV sources through libcsv. The text is fed to the parser one
// physical line at a time (ending at LF, CRLF or CR, source_text.h; libcsv
// ends a row at either), so that every row is known by the line it starts
// on (a quoted cell may span lines, and keeps its line ends); the row
// callbacks of each line tell whether a row is under way when a line begins.
#include "tools/source_csv.h"

#include <csv.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/source_text.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

struct Cell {
  bool present = false;  // false: an empty cell without quotes
  std::string text;
};

struct RowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ColumnList() { return "headword, " + EntryField_List(); }

std::uint32_t ReadNumber(const Cell &cell, const std::string &what) {
  if (!cell.present) return 0;
  if (const std::optional<std::uint32_t> number = SourceNumber_FromDigits(cell.text)) {
    return *number;
  }
  throw RowError(SourceNumber_Refusal(what, Quote(cell.text)));
}

// textChecked: the whole input passed the text check (source_text.h), so
// that a cell, which is a part of it cut at ASCII bytes, is UTF-8 without NUL.
std::optional<std::string> ReadText(const Cell &cell, const std::string &what,
                                    bool textChecked) {
  if (!cell.present) return std::nullopt;
  if (textChecked) return cell.text;
  const std::size_t bad = Utf8_FirstBadByte(cell.text);
  if (bad != std::string::npos) {
    throw RowError(what + " is not valid UTF-8 (a bad sequence at byte " +
                   std::to_string(bad + 1) + ")");
  }
  if (cell.text.find('\0') != std::string::npos) {
    throw RowError(what + " holds a NUL character, which a stored text cannot hold");
  }
  return cell.text;
}

// ReadText into a text that may hold one from before, keeping its room.
void AssignText(std::optional<std::string> &to, const Cell &cell, const std::string &what,
                bool textChecked) {
  if (!cell.present) {
    to.reset();
    return;
  }
  if (!textChecked) {
    to = ReadText(cell, what, textChecked);
  } else if (to) {
    to->assign(cell.text);
  } else {
    to.emplace(cell.text);
  }
}

// A resource row is named after a header field.
bool IsResourceRow(const std::string &name) { return HeaderField_Find(name) != nullptr; }

bool IsKnownName(std::string_view name) {
  return name == "headword" || EntryField_Find(name) != nullptr || HeaderField_Find(name) != nullptr;
}

// A part of a row split at another separator, without its blanks and quotes.
std::string_view Unquoted(std::string_view part) {
  const std::size_t first = part.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  part = part.substr(first, part.find_last_not_of(' ') - first + 1);
  if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
    part = part.substr(1, part.size() - 2);
  }
  return part;
}

// The separator that a first row (a cell, or a whole line that did not
// parse) holds in place of delimiter, when it splits the row into parts of
// which one is a column or resource row name: a spreadsheet saved the file
// with its locale's separator. '\0' when there is none.
char OtherSeparator(std::string_view row, char delimiter) {
  for (const char separator : {';', '\t', ','}) {
    if (separator == delimiter || row.find(separator) == std::string_view::npos) continue;
    bool known = false;
    for (std::size_t start = 0; start <= row.size() && !known;) {
      std::size_t end = row.find(separator, start);
      if (end == std::string_view::npos) end = row.size();
      known = IsKnownName(Unquoted(row.substr(start, end - start)));
      start = end + 1;
    }
    if (known) return separator;
  }
  return '\0';
}

std::string SeparatorHint(char found, char delimiter) {
  if (delimiter == ',') {
    if (found == '\t') {
      return "the file looks tab-separated, but kivdict's CSV separates cells with \",\": read "
             "it as TSV (--format tsv, or a .tsv name), or save it with \",\" as the separator";
    }
    return "the file looks \";\"-separated, but kivdict's CSV separates cells with \",\": save "
           "or export it with \",\" as the separator";
  }
  if (found == ',') {
    return "the file looks \",\"-separated, but TSV separates cells with tabs: read it as CSV "
           "(--format csv, or a .csv name)";
  }
  return "the file looks \";\"-separated, but TSV separates cells with tabs: save or export it "
         "with tabs as the separator (or with \",\", and read it as CSV)";
}

class CsvReader {
 public:
  CsvReader(SourceReadResult &result, char delimiter, const SourceRecordSink &sink,
            bool textChecked)
      : result_(result), delimiter_(delimiter), sink_(sink), textChecked_(textChecked) {}

  // The cells of a row are kept from row to row, with their texts' room.
  static void OnField(void *data, std::size_t size, void *self) {
    auto *reader = static_cast<CsvReader *>(self);
    if (reader->rowSize_ == 0) reader->rowLine_ = reader->candidateLine_;
    if (reader->rowSize_ == reader->row_.size()) reader->row_.emplace_back();
    Cell &cell = reader->row_[reader->rowSize_++];
    cell.present = data != nullptr;
    if (data != nullptr) {
      cell.text.assign(static_cast<const char *>(data), size);
    } else {
      cell.text.clear();
    }
  }

  static void OnRow(int, void *self) {
    auto *reader = static_cast<CsvReader *>(self);
    reader->rowEnded_ = true;
    const std::span<const Cell> cells(reader->row_.data(), reader->rowSize_);
    reader->rowSize_ = 0;
    if (reader->failed_) return;
    try {
      reader->Row(cells);
    } catch (const RowError &e) {
      reader->Fail(reader->rowLine_, e.what());
    }
  }

  void Fail(std::size_t line, const std::string &message) {
    if (failed_) return;
    TrimEntries();
    failed_ = true;
    result_.line = line;
    result_.error = message;
  }

  bool failed() const { return failed_; }
  void SetCandidateLine(std::size_t line) { candidateLine_ = line; }
  // Called before and after each physical line is fed. libcsv ends a row
  // only at a line end outside quotes, and every line is fed with its end:
  // so a row is under way after a line that holds more than its line end
  // exactly when the row did not end in it (a quoted cell goes on), and a
  // line that is only a line end leaves the state as it was (an empty line
  // inside a quoted cell, or between rows).
  void LineBegins() { rowEnded_ = false; }
  void LineEnded(bool onlyLineEnd) {
    if (rowEnded_) {
      rowUnderWay_ = false;
    } else if (!onlyLineEnd) {
      rowUnderWay_ = true;
    }
  }
  bool rowUnderWay() const { return rowUnderWay_; }
  std::size_t rowLine() const { return rowLine_; }
  bool sawHeaderRow() const { return !columns_.empty(); }
  const SourceRecordSink &sink() const { return sink_; }

  // The record at hand without the entries it holds from a record before.
  void TrimEntries() {
    if (!result_.source.records.empty()) result_.source.records.back().entries.resize(entries_);
  }

 private:
  void Row(std::span<const Cell> cells) {
    bool blank = true;
    for (const Cell &cell : cells) blank = blank && !cell.present;
    if (blank) return;  // a spreadsheet's empty row
    if (columns_.empty()) {
      const std::string first = cells[0].present ? cells[0].text : "";
      if (IsResourceRow(first)) return ResourceRow(first, cells);
      if (cells.size() == 1) {
        if (const char found = OtherSeparator(first, delimiter_)) {
          throw RowError("the row " + Quote(first) + " is one cell: " +
                         SeparatorHint(found, delimiter_));
        }
      }
      return HeaderRow(cells);
    }
    DataRow(cells);
  }

  void ResourceRow(const std::string &name, std::span<const Cell> cells) {
    for (std::size_t i = 2; i < cells.size(); ++i) {
      if (cells[i].present) {
        throw RowError("the resource row " + Quote(name) + " has more than one value");
      }
    }
    if (!seenResource_.emplace(name, rowLine_).second) {
      throw RowError("the resource row " + Quote(name) + " appears twice");
    }
    const Cell value = cells.size() > 1 ? cells[1] : Cell{};
    DictSourceHeader &header = result_.source.header;
    SourceLocations &where = result_.locations;
    if (where.header == 0) where.header = rowLine_;
    const HeaderField &field = *HeaderField_Find(name);
    const std::string what = "\"" + name + "\"";
    if (field.number == &DictSourceHeader::version) {
      const std::uint32_t version = ReadNumber(value, what);
      if (std::optional<std::string> refusal = SourceVersion_Refusal(version)) {
        throw RowError(*refusal);
      }
      header.version = version;
    } else if (field.number != nullptr) {
      if (!value.present) throw RowError(what + " needs a value");
      header.*field.number = ReadNumber(value, what);
    } else {
      header.*field.text = ReadText(value, what, textChecked_);
      where.*field.line = rowLine_;
    }
  }

  void HeaderRow(std::span<const Cell> cells) {
    if (!seenResource_.empty() && seenResource_.count("version") == 0) {
      throw RowError("the resource rows need \"version\" (1 or 2) before the header row");
    }
    if (result_.source.header.version == 1) {
      for (const HeaderField &field : kHeaderFields) {
        if (field.needsVersion2 && seenResource_.count(field.name) != 0) {
          throw RowError("the resource row " + Quote(field.name) + " needs \"version\" 2");
        }
      }
    }
    std::vector<Column> columns;
    std::map<std::string, bool> seen;
    bool headword = false;
    for (const Cell &cell : cells) {
      const std::string name = cell.present ? cell.text : "";
      if (!seen.emplace(name, true).second) {
        throw RowError("the column " + Quote(name) + " appears twice in the header row");
      }
      Column column;
      if (name == "headword") {
        headword = true;
      } else {
        column.field = EntryField_Find(name);
        if (column.field == nullptr) {
          throw RowError((name.empty() ? std::string("an empty column name")
                                       : "unknown column " + Quote(name)) +
                         " in the header row (the columns are " + ColumnList() + ")");
        }
        column.what = "column " + Quote(name);
      }
      columns.push_back(column);
    }
    if (!headword) {
      throw RowError("the header row has no \"headword\" column (the first row names the "
                     "columns: " + ColumnList() + ")");
    }
    columns_ = std::move(columns);
    for (const EntryField &field : kDictSourceEntryFields) {
      if (seen.count(field.name) == 0) absent_.push_back(&field);
    }
  }

  // With a sink, the record at hand is written over the one handed over
  // before it (which the sink may have swapped for one of its own), and each
  // entry over the one it held there, so that their memory serves row after
  // row; entries_ says how many are this record's.
  void DataRow(std::span<const Cell> cells) {
    if (cells.size() != columns_.size()) {
      throw RowError("the row has " + std::to_string(cells.size()) +
                     " cells where the header row names " + std::to_string(columns_.size()) +
                     " columns");
    }
    const Cell *headword = nullptr;
    DictSourceEntry &entry = entry_;
    for (const EntryField *field : absent_) {
      if (field->number != nullptr) {
        entry.*(field->number) = 0;
      } else {
        (entry.*(field->text)).reset();
      }
    }
    bool anyEntryCell = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Column &column = columns_[i];
      if (column.field == nullptr) {
        if (!cells[i].present || cells[i].text.empty()) throw RowError("the headword is empty");
        if (!textChecked_) ReadText(cells[i], "the headword", textChecked_);
        headword = &cells[i];
        continue;
      }
      anyEntryCell = anyEntryCell || cells[i].present;
      if (column.field->number != nullptr) {
        entry.*(column.field->number) = ReadNumber(cells[i], column.what);
      } else {
        AssignText(entry.*(column.field->text), cells[i], column.what, textChecked_);
      }
    }
    entry.textAreaSize.reset();
    DictSource &source = result_.source;
    SourceLocations &where = result_.locations;
    if (source.records.empty() || source.records.back().headword != headword->text) {
      TrimEntries();
      if (sink_ && !source.records.empty()) {
        // The one before is whole now.
        sink_(source.header, source.records.front(), result_.handedOver++, where.records.front(),
              where.entries.front());
        DictSourceRecord &record = source.records.front();
        record.headword.assign(headword->text);
        record.storeTerminator = true;
        where.records.front() = rowLine_;
        where.entries.front().clear();
      } else {
        source.records.push_back({headword->text, true, {}});
        where.records.push_back(rowLine_);
        where.entries.emplace_back();
      }
      entries_ = 0;
    }
    if (anyEntryCell) {
      std::vector<DictSourceEntry> &entries = source.records.back().entries;
      if (entries_ < entries.size()) {
        std::swap(entries[entries_], entry);
      } else {
        entries.push_back(std::move(entry));
      }
      ++entries_;
      where.entries.back().push_back(rowLine_);
    }
  }

  struct Column {
    const EntryField *field = nullptr;  // null: the headword
    std::string what;                   // "column \"num0\"", for messages
  };

  SourceReadResult &result_;
  char delimiter_;
  const SourceRecordSink &sink_;
  bool textChecked_;
  std::vector<Cell> row_;  // the first rowSize_ are the row's
  std::size_t rowSize_ = 0;
  std::size_t rowLine_ = 0;
  std::size_t candidateLine_ = 1;
  bool rowEnded_ = false;
  bool rowUnderWay_ = false;
  bool failed_ = false;
  std::vector<Column> columns_;
  std::map<std::string, std::size_t> seenResource_;
  std::vector<const EntryField *> absent_;  // the entry fields the header row does not name
  DictSourceEntry entry_;    // the row's entry, before it joins its record
  std::size_t entries_ = 0;  // the record at hand's, of those records.back() holds
};

int NoSpace(unsigned char) { return 0; }

// A text cell, quoted with its quotes doubled; bytes that are not UTF-8 as
// U+FFFD (the notes say so).
std::string QuotedCell(const std::string &text) {
  const std::string valid = Utf8_IsValid(text) ? text : Utf8_Replace(text);
  const std::size_t size = csv_write2(nullptr, 0, valid.data(), valid.size(), '"');
  std::string out(size, '\0');
  csv_write2(out.data(), out.size(), valid.data(), valid.size(), '"');
  return out;
}

}  // namespace

namespace {

// Feeds libcsv a physical line at a time, with its line end.
class CsvLineReader : public SourceLineReader {
 public:
  CsvLineReader(char delimiter, const SourceRecordSink &sink, bool textChecked,
                std::size_t rowLimit)
      : delimiter_(delimiter), rowLimit_(rowLimit), reader_(result_, delimiter, sink, textChecked) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL | CSV_APPEND_NULL) !=
        0) {
      reader_.Fail(1, "the CSV parser cannot be set up");
      return;
    }
    initialized_ = true;
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser_, NoSpace);
  }
  ~CsvLineReader() override {
    if (initialized_) csv_free(&parser_);
  }
  CsvLineReader(const CsvLineReader &) = delete;
  CsvLineReader &operator=(const CsvLineReader &) = delete;

  Verdict Line(std::string_view text, std::string_view lineEnd, std::size_t number) override {
    if (reader_.failed()) return Verdict::kFailed;
    if (!reader_.rowUnderWay()) {
      reader_.SetCandidateLine(number);
      rowBytes_ = 0;
    }
    // libcsv reads the line and its end in one call; the two are one piece of
    // the caller's text, or copied together when they are not.
    std::string_view whole(text.data(), text.size() + lineEnd.size());
    if (!lineEnd.empty() && text.data() + text.size() != lineEnd.data()) {
      joined_.assign(text).append(lineEnd);
      whole = joined_;
    }
    rowBytes_ += whole.size();
    reader_.LineBegins();
    if (csv_parse(&parser_, whole.data(), whole.size(), CsvReader::OnField, CsvReader::OnRow,
                  &reader_) != whole.size()) {
      std::string message = std::string("invalid ") + (delimiter_ == '\t' ? "TSV" : "CSV") +
                            ": " + csv_strerror(csv_error(&parser_)) +
                            " (a quote inside a cell that is not quoted, or text behind a "
                            "closing quote)";
      if (!reader_.sawHeaderRow()) {
        if (const char found = OtherSeparator(text, delimiter_)) {
          message += "; " + SeparatorHint(found, delimiter_);
        }
      }
      reader_.Fail(number, message);
    }
    reader_.LineEnded(text.empty());
    if (reader_.failed()) return Verdict::kFailed;
    if (reader_.rowUnderWay() && rowBytes_ > rowLimit_) {
      result_.line = reader_.rowLine() != 0 ? reader_.rowLine() : number;
      return Verdict::kRowTooLong;
    }
    return Verdict::kGoOn;
  }

  void Finish(std::size_t number) override {
    const std::size_t line = number + 1;  // the line after the last
    if (!reader_.failed() &&
        csv_fini(&parser_, CsvReader::OnField, CsvReader::OnRow, &reader_) != 0) {
      reader_.Fail(reader_.rowLine() != 0 ? reader_.rowLine() : line,
                   "a quoted cell is not closed before the end of the file");
    }
    if (!reader_.failed() && !reader_.sawHeaderRow()) {
      reader_.Fail(number > 0 ? number : 1,
                   "no header row: the first row names the columns (" + ColumnList() + ")");
    }
    reader_.TrimEntries();
    result_.ok = !reader_.failed();
    if (result_.ok) Source_HandOver(result_, sink_(), false);
  }

 private:
  const SourceRecordSink &sink_() const { return reader_.sink(); }

  char delimiter_;
  std::size_t rowLimit_;
  CsvReader reader_;
  struct csv_parser parser_ {};
  bool initialized_ = false;
  std::size_t rowBytes_ = 0;  // of the row under way, from the line it starts on
  std::string joined_;
};

}  // namespace

std::unique_ptr<SourceLineReader> SourceCsv_LineReader(char delimiter,
                                                       const SourceRecordSink &sink,
                                                       bool textChecked, std::size_t rowLimit) {
  return std::make_unique<CsvLineReader>(delimiter, sink, textChecked, rowLimit);
}

SourceReadResult SourceCsv_Read(std::string_view text, char delimiter,
                                const SourceProgress &progress, const SourceRecordSink &sink) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CsvLineReader reader(delimiter, sink, false, static_cast<std::size_t>(-1));
  std::size_t line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = 0;
    const std::size_t end = SourceText_LineEnd(text, start, next);
    ++line;
    if (reader.Line(text.substr(start, end - start), text.substr(end, next - end), line) !=
        SourceLineReader::Verdict::kGoOn) {
      return std::move(reader.result());
    }
    if (progress && line % 4096 == 0) progress(line);
    start = next;
  }
  reader.Finish(line);
  return std::move(reader.result());
}

namespace {

class CsvWriter : public SourceWriter {
 public:
  CsvWriter(char delimiter, Sink sink) : SourceWriter(std::move(sink)), d_(1, delimiter) {}

  void Header(const DictSourceHeader &header) override {
    SourceNoteLines noteLines;
    if (header.version != 1) {
      noteLines.version = nextLine();
      for (const HeaderField &field : kHeaderFields) {
        if (field.number != nullptr) {
          Line(field.name + d_ + std::to_string(header.*field.number));
        } else if (header.*field.text) {
          noteLines.*field.noteLine = nextLine();
          Line(field.name + d_ + QuotedCell(*(header.*field.text)));
        }
      }
    }
    Source_HeaderNotes(header, noteLines, result_);
    std::string names = "headword";
    for (const auto &field : kDictSourceEntryFields) names += d_ + field.name;
    Line(names);
  }

  void Record(const DictSourceRecord &record) override {
    const std::string headword = QuotedCell(record.headword);
    rowLines_.clear();
    if (record.entries.empty()) {
      rowLines_.push_back(nextLine());
      Line(headword + std::string(kDictSourceEntryFields.size(), d_[0]));
    }
    for (const DictSourceEntry &entry : record.entries) {
      std::string text = headword;
      for (const auto &field : kDictSourceEntryFields) {
        text += d_;
        if (field.number != nullptr) {
          text += std::to_string(entry.*field.number);
        } else if (entry.*field.text) {
          text += QuotedCell(*(entry.*field.text));
        }
      }
      rowLines_.push_back(nextLine());
      Line(text);
    }
    Source_RecordNotes(
        record, [this](std::size_t entry) { return rowLines_[entry == kNoEntry ? 0 : entry]; },
        result_, textsChecked_);
  }

 private:
  std::string d_;
  std::vector<std::size_t> rowLines_;  // the line of each row of the record at hand
};

}  // namespace

std::unique_ptr<SourceWriter> SourceCsv_Writer(char delimiter, SourceWriter::Sink sink) {
  return std::make_unique<CsvWriter>(delimiter, std::move(sink));
}

SourceWriteResult SourceCsv_Write(const DictSource &source, char delimiter) {
  return Source_Write(source, delimiter == '\t' ? SourceFormat::kTsv : SourceFormat::kCsv);
}

}  // namespace kivdict::tool
