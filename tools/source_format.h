// The source formats of a dictionary file, which pack reads and dump writes:
// JSON Lines (source_json.h) and CSV or TSV with a header row
// (source_csv.h), chosen by name or by a file's extension, with the lines
// that each part of a source came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "source/dict_source.h"

namespace kivdict::tool {

struct StoredRecord;  // tools/strict_reading.h

enum class SourceFormat { kJsonLines, kCsv, kTsv };

// "jsonl", "csv" or "tsv"; nullopt for anything else.
std::optional<SourceFormat> SourceFormat_FromName(std::string_view name);
// By the extension of path: .csv, .tsv (or .tab) and, for anything else,
// JSON Lines.
SourceFormat SourceFormat_FromPath(const std::string &path);

// Where the parts of a source stand: 1-based lines of the source text.
struct SourceLocations {
  std::size_t header = 0;  // 0 when there is no header line
  std::size_t name = 0, description = 0;
  std::vector<std::size_t> records;               // per record: its first line
  std::vector<std::vector<std::size_t>> entries;  // per record, per entry
};

struct SourceReadResult {
  bool ok = false;
  DictSource source;
  SourceLocations locations;
  // Records handed to a SourceRecordSink, which neither source.records nor
  // locations.records and .entries keep.
  std::size_t handedOver = 0;
  std::size_t line = 0;    // 1-based line of the error
  // 1-based byte column for a JSON syntax error and for a byte that is not
  // text (source_text.h), else 0
  std::size_t column = 0;
  std::string error;
};

struct SourceWriteResult {
  std::string text;
  // What the source format cannot carry, each with the output line it
  // concerns: "line 3: ...".
  std::vector<std::string> notes;
  // false when a text had to be changed to be written (bytes that are not
  // UTF-8 became U+FFFD): packing the output would not give the same texts.
  bool faithful = true;
};

// Called now and then while a source is read, with the line reached.
using SourceProgress = std::function<void(std::size_t line)>;

// Hears each record as soon as it is read whole, for a reader of a source
// too large to hold as records: the source's header (complete by then: its
// lines stand before the first record), the record, its number from 0, its
// first line and the line of each entry. The record is let go afterwards:
// the sink may take its contents (or swap them for a record of its own,
// whatever that holds).
using SourceRecordSink = std::function<void(
    const DictSourceHeader &header, DictSourceRecord &record, std::size_t index,
    std::size_t line, const std::vector<std::size_t> &entryLines)>;
// Hands the records that result holds to sink, all or all but the last (the
// one a reader may still be adding entries to); nothing without a sink.
void Source_HandOver(SourceReadResult &result, const SourceRecordSink &sink, bool keepLast);

// A format's reader fed one physical line at a time (source_text.h), for a
// source read in pieces: Line with each line, without its line end (given
// apart: "\n", "\r\n", "\r", or "" for a last line without one; the first
// line comes without a byte order mark), then Finish once the input ends.
// Records go to the sink as soon as they are whole; the result holds the
// header and, on a fault, where it is and what (ok stays false).
class SourceLineReader {
 public:
  enum class Verdict {
    kGoOn,
    kFailed,      // the result names the fault; later lines cannot change it
    kRowTooLong,  // a row (CSV and TSV) that spans lines is longer than limit
  };
  virtual ~SourceLineReader() = default;
  virtual Verdict Line(std::string_view text, std::string_view lineEnd, std::size_t number) = 0;
  // After the last line; number is the last line's (0 for an empty input).
  virtual void Finish(std::size_t number) = 0;
  SourceReadResult &result() { return result_; }

 protected:
  SourceReadResult result_;
};

// The reader of format. The text it is fed has passed SourceText_Check (or
// SourceTextChecker) when textChecked, which spares the readers checking
// what that check refuses. A row is refused once it is longer than
// rowLimit bytes.
std::unique_ptr<SourceLineReader> SourceLineReader_For(SourceFormat format,
                                                       const SourceRecordSink &sink,
                                                       bool textChecked,
                                                       std::size_t rowLimit);

// Checks that text is UTF-8 text (source_text.h) and reads it in format;
// with a sink, records go to it as they are read (and result.source holds
// the header only).
SourceReadResult Source_Read(std::string_view text, SourceFormat format,
                             const SourceProgress &progress = {},
                             const SourceRecordSink &sink = {});
SourceWriteResult Source_Write(const DictSource &source, SourceFormat format);

using EntryField = std::remove_reference_t<decltype(kDictSourceEntryFields[0])>;

// The entry field of that name; null when there is none.
const EntryField *EntryField_Find(std::string_view name);
// The names of an entry's fields in file order, "num0, text1, ..., text14".
std::string EntryField_List();

// For the writers: the output lines of the header's parts and of each record
// (entry kNoEntry) or entry, for notes.
inline constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
struct SourceNoteLines {
  std::size_t version = 0, name = 0, description = 0;
  std::function<std::size_t(std::size_t record, std::size_t entry)> record;
};

// The header's fields as every source format names them (the keys of the
// JSON Lines header line, the CSV and TSV resource rows), in the order they
// are read and written. Each is a number or a text of DictSourceHeader;
// all but "version" need version 2, and the texts' lines are kept in
// SourceLocations and SourceNoteLines.
struct HeaderField {
  const char *name;
  std::uint32_t DictSourceHeader::*number;             // null for a text
  std::optional<std::string> DictSourceHeader::*text;  // null for a number
  std::size_t SourceLocations::*line;                  // a text's line; null for a number
  std::size_t SourceNoteLines::*noteLine;              // the same for the writers
  bool needsVersion2;
};
inline constexpr HeaderField kHeaderFields[] = {
    {"version", &DictSourceHeader::version, nullptr, nullptr, nullptr, false},
    {"number", &DictSourceHeader::number, nullptr, nullptr, nullptr, true},
    {"name", nullptr, &DictSourceHeader::name, &SourceLocations::name, &SourceNoteLines::name,
     true},
    {"description", nullptr, &DictSourceHeader::description, &SourceLocations::description,
     &SourceNoteLines::description, true},
};

// The header field of that name; null when there is none.
const HeaderField *HeaderField_Find(std::string_view name);
// Their names quoted, "\"version\", \"number\", \"name\", \"description\"".
std::string HeaderField_List();

// The numbers of a source: 0 to 4294967295, in decimal digits (no sign,
// no blanks, at most 10 digits). nullopt for any other text.
std::optional<std::uint32_t> SourceNumber_FromDigits(std::string_view digits);
// Why the number of `what` was refused, with what was found instead.
std::string SourceNumber_Refusal(const std::string &what, const std::string &found);
// Why a header's version was refused; nullopt for version 1 or 2.
std::optional<std::string> SourceVersion_Refusal(std::uint32_t version);

// Adds to result.notes what the source format cannot carry of source (texts
// that are not UTF-8 or hold a NUL, an empty headword, a headword without its
// terminator, a text area larger than the texts need, a version other than
// 1 or 2, another magic or reserved bytes) and clears result.faithful for what
// pack would not give back.
void Source_Notes(const DictSource &source, const SourceNoteLines &lines,
                  SourceWriteResult &result);
// The same piece by piece, as a writer that streams goes: the header's notes
// (with the lines of its version, name and description), and one record's
// (entryLine gives the line of each entry, or of the record for kNoEntry).
void Source_HeaderNotes(const DictSourceHeader &header, const SourceNoteLines &lines,
                        SourceWriteResult &result);
// textsChecked: the record's texts are known to be UTF-8 without a NUL.
// The notes of a record as a strict reading views it: the same as those of
// the record it views, its texts being UTF-8 without a NUL.
void Source_StoredRecordNotes(const StoredRecord &record,
                              const std::function<std::size_t(std::size_t entry)> &entryLine,
                              SourceWriteResult &result);
void Source_RecordNotes(const DictSourceRecord &record,
                        const std::function<std::size_t(std::size_t entry)> &entryLine,
                        SourceWriteResult &result, bool textsChecked = false);

// Writes a source piece by piece into sink, for files too large to hold as
// text: Header once, then Record for each record, then Finish, which gives
// the notes and whether the output is faithful (its text stays empty).
// Source_Write is this writer into one string.
class SourceWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  static std::unique_ptr<SourceWriter> For(SourceFormat format, Sink sink);
  virtual ~SourceWriter() = default;
  virtual void Header(const DictSourceHeader &header) = 0;
  virtual void Record(const DictSourceRecord &record) = 0;
  // The same for a record as a strict reading views it (its texts UTF-8
  // without a NUL, as TextsAreChecked says).
  virtual void Stored(const StoredRecord &record);
  SourceWriteResult Finish() { return std::move(result_); }
  // Tells the writer that every text of the records to come is UTF-8
  // without a NUL (a strict reading with kPackableText checked them), so
  // that it need not look again.
  void TextsAreChecked(bool checked) { textsChecked_ = checked; }

 protected:
  explicit SourceWriter(Sink sink) : sink_(std::move(sink)) {}
  // Writes a line (or a row of lines) and its line end.
  void Line(const std::string &text);
  std::size_t nextLine() const { return nextLine_; }
  SourceWriteResult result_;
  bool textsChecked_ = false;

 private:
  std::unique_ptr<DictSourceRecord> copy_;  // for Stored
  Sink sink_;
  std::size_t nextLine_ = 1;  // the line the next Line starts on
};

}  // namespace kivdict::tool
