// Picking a source format, and what the formats cannot carry of a stored
// file, told the same way for each of them.
#include "tools/source_format.h"

#include <algorithm>
#include <cstring>

#include "tools/source_csv.h"
#include "tools/source_json.h"
#include "tools/source_stream.h"
#include "tools/source_text.h"
#include "tools/strict_reading.h"
#include "tools/utf8.h"

namespace kivdict::tool {

// Matches the exact lower-case names only, so "CSV" or "tab" gives nullopt and the caller decides
// what an unknown name means. This is stricter than SourceFormat_FromPath, which falls back to
// JSON lines.
std::optional<SourceFormat> SourceFormat_FromName(std::string_view name) {
  if (name == "jsonl") return SourceFormat::kJsonLines;
  if (name == "csv") return SourceFormat::kCsv;
  if (name == "tsv") return SourceFormat::kTsv;
  return std::nullopt;
}

SourceFormat SourceFormat_FromPath(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: in "data.csv/words" the dot is at 4 and
  // the slash at 8, so the path has no extension and counts as JSON lines.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return SourceFormat::kJsonLines;
  }
  std::string extension = path.substr(dot + 1);
  // Folds ASCII letters by hand, which keeps the result independent of the locale; "Words.TSV" is
  // taken as TSV.
  for (char &c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "csv") return SourceFormat::kCsv;
  if (extension == "tsv" || extension == "tab") return SourceFormat::kTsv;
  return SourceFormat::kJsonLines;
}

const EntryField *EntryField_Find(std::string_view name) {
  // The loop variable has to be a reference: the address returned is that of the table's own
  // element, which a copy would not outlive.
  for (const EntryField &field : kDictSourceEntryFields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

std::string EntryField_List() {
  std::string list;
  for (const auto &field : kDictSourceEntryFields) {
    if (!list.empty()) list += ", ";
    list += field.name;
  }
  return list;
}

const HeaderField *HeaderField_Find(std::string_view name) {
  for (const HeaderField &field : kHeaderFields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

std::string HeaderField_List() {
  std::string list;
  for (const HeaderField &field : kHeaderFields) {
    if (!list.empty()) list += ", ";
    list += "\"" + std::string(field.name) + "\"";
  }
  return list;
}

// Reads plain decimal digits, without sign or spaces. Empty input gives nullopt, so a caller for
// whom an empty cell means 0 must handle that before calling.
std::optional<std::uint32_t> SourceNumber_FromDigits(std::string_view digits) {
  // Ten digits are the length of 4294967295, and even 9999999999 fits the 64-bit sum, so the loop
  // cannot overflow. Leading zeros count towards the length: "0000000007" is 7, but the same with
  // one more zero is refused.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Catches the ten-digit values above the range, such as 4294967296, before the cast would wrap
  // them to 0.
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The found text goes into the message as it stands; any quoting of it is up to the caller.
std::string SourceNumber_Refusal(const std::string &what, const std::string &found) {
  return what + " must be an integer from 0 to 4294967295, not " + found;
}

// Returns the message when the version is refused; nullopt means that it is accepted.
std::optional<std::string> SourceVersion_Refusal(std::uint32_t version) {
  if (version == 1 || version == 2) return std::nullopt;
  return "\"version\" must be 1 or 2, not " + std::to_string(version);
}

// Passes finished records to the sink and drops them from the result, which keeps memory small
// during a long read. With keepLast the last record stays behind, for a reader that may still add
// entries to it. Without a sink nothing moves and the records pile up in the result.
void Source_HandOver(SourceReadResult &result, const SourceRecordSink &sink, bool keepLast) {
  std::vector<DictSourceRecord> &records = result.source.records;
  if (!sink || records.size() <= (keepLast ? 1u : 0u)) return;
  const std::size_t count = records.size() - (keepLast ? 1 : 0);
  SourceLocations &where = result.locations;
  for (std::size_t i = 0; i < count; ++i) {
    // The index given to the sink counts from the start of the whole source. With handedOver at
    // 10, three records and keepLast, the sink gets 10 and 11, handedOver becomes 12, and the kept
    // record is handed over later as 12.
    sink(result.source.header, records[i], result.handedOver + i, where.records[i],
         where.entries[i]);
  }
  result.handedOver += count;
  // The records and both location lists run in parallel by index, so the same count must leave the
  // front of all three; otherwise later records would be reported at the wrong lines.
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
  where.records.erase(where.records.begin(), where.records.begin() + static_cast<std::ptrdiff_t>(count));
  where.entries.erase(where.entries.begin(), where.entries.begin() + static_cast<std::ptrdiff_t>(count));
}

std::unique_ptr<SourceLineReader> SourceLineReader_For(SourceFormat format,
                                                       const SourceRecordSink &sink,
                                                       bool textChecked,
                                                       std::size_t rowLimit) {
  switch (format) {
    case SourceFormat::kCsv: return SourceCsv_LineReader(',', sink, textChecked, rowLimit);
    case SourceFormat::kTsv: return SourceCsv_LineReader('\t', sink, textChecked, rowLimit);
    case SourceFormat::kJsonLines: break;
  }
  // Reached for JSON lines. rowLimit is not passed on here, so it has an effect on CSV and TSV
  // only.
  return SourceJson_LineReader(sink, textChecked);
}

SourceReadResult Source_Read(std::string_view text, SourceFormat format,
                             const SourceProgress &progress, const SourceRecordSink &sink) {
  // The text in pieces of a megabyte, without the limit on lines.
  std::size_t at = 0;
  // Copies the next piece and moves on; once the text is used up, count is 0 and so is the return
  // value, which marks the end. The int pointer is ignored, as copying from memory has no error to
  // report.
  const SourcePieceReader read = [&](char *buffer, std::size_t size, int *) -> long {
    const std::size_t count = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, count);
    at += count;
    return static_cast<long>(count);
  };
  SourceStreamOptions options;
  options.pieceSize = std::size_t{1} << 20;
  // The largest size_t, a length that no line of a text in memory can exceed.
  options.lineLimit = static_cast<std::size_t>(-1);
  // Set only when the caller gave a progress function, since calling an empty std::function
  // throws. The stream's second figure is dropped.
  if (progress) options.progress = [&](std::size_t line, std::uint64_t) { progress(line); };
  return Source_ReadStream(read, format, sink, options).read;
}

std::unique_ptr<SourceWriter> SourceWriter::For(SourceFormat format, Sink sink) {
  switch (format) {
    case SourceFormat::kCsv: return SourceCsv_Writer(',', std::move(sink));
    case SourceFormat::kTsv: return SourceCsv_Writer('\t', std::move(sink));
    case SourceFormat::kJsonLines: break;
  }
  return SourceJson_Writer(std::move(sink));
}

// Runs the streaming writer with a sink that collects the pieces in memory. The calls must come in
// this order: Header, a Record for each record, then Finish.
SourceWriteResult Source_Write(const DictSource &source, SourceFormat format) {
  std::string text;
  const std::unique_ptr<SourceWriter> writer =
      SourceWriter::For(format, [&text](std::string_view piece) { text.append(piece); });
  writer->Header(source.header);
  for (const DictSourceRecord &record : source.records) writer->Record(record);
  SourceWriteResult result = writer->Finish();
  // Moved only after Finish, because the sink appends to this string for as long as the writer
  // sends pieces.
  result.text = std::move(text);
  return result;
}

namespace {

// Adds notes to a result it holds by reference, so the result must outlive it. Besides adding the
// note, Text and Headword clear the faithful flag where the content is refused by pack or cannot
// be written unchanged.
class NoteTaker {
 public:
  explicit NoteTaker(SourceWriteResult &result) : result_(result) {}

  void Text(const std::string &text, const std::string &what, std::size_t line) {
    Text(text, line, [&what] { return what; });
  }
  // The same with what named only when there is a note.
  template <typename What>
  void Text(const std::string &text, std::size_t line, const What &what) {
    // Validity is tested first, and a text gets one note at most: one with both bad bytes and a
    // NUL is reported for the bad bytes only.
    if (!Utf8_IsValid(text)) {
      Note(line, what() + " is not valid UTF-8; its bad bytes are written as U+FFFD");
      result_.faithful = false;
    } else if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
      Note(line, what() + " holds a NUL character, which pack refuses");
      result_.faithful = false;
    }
  }

  // What pack writes otherwise of a record's headword, stored or read.
  void Headword(bool empty, bool storeTerminator, std::size_t line) {
    if (empty) {
      Note(line, "the headword is empty, which pack refuses");
      result_.faithful = false;
    }
    // Independent of the test above, so a headword can get both notes. This one leaves faithful
    // alone, since only the stored form differs and not the content.
    if (!storeTerminator) {
      Note(line, "the headword is stored without a terminating zero; pack stores it with one");
    }
  }

  void Note(std::size_t line, const std::string &message) {
    result_.notes.push_back("line " + std::to_string(line) + ": " + message);
  }

 private:
  SourceWriteResult &result_;
};

}  // namespace

void Source_HeaderNotes(const DictSourceHeader &header, const SourceNoteLines &lines,
                        SourceWriteResult &result) {
  NoteTaker notes(result);
  const DictSourceHeader standard;
  // For version 1 the name and description are not looked at, even when they are set. An unknown
  // version such as 3 has its texts checked and then gets the version note as well.
  if (header.version != 1) {
    if (header.name) notes.Text(*header.name, "the name", lines.name);
    if (header.description) notes.Text(*header.description, "the description", lines.description);
    if (header.version != 2) {
      notes.Note(lines.version,
                 "version " + std::to_string(header.version) + " is not 1 or 2; pack refuses it");
      result.faithful = false;
    }
  }
  // The default-constructed header supplies the expected values; reserved bytes that
  // DictSource_IsSealReserved accepts are not reported either. The note names no line, because
  // these bytes are not kept in the source, and faithful stays as it is.
  if (header.magic != standard.magic ||
      (header.reserved != standard.reserved && !DictSource_IsSealReserved(header.reserved))) {
    result.notes.push_back("the header's magic or reserved bytes differ from what pack writes; "
                           "the source format does not keep them");
  }
}

// Reports on a record in its stored form: the headword and the text area sizes. The texts
// themselves are not checked here for UTF-8 or NUL, unlike in Source_RecordNotes.
void Source_StoredRecordNotes(const StoredRecord &record,
                              const std::function<std::size_t(std::size_t entry)> &entryLine,
                              SourceWriteResult &result) {
  NoteTaker notes(result);
  // kNoEntry asks for the line of the record itself rather than that of one of its entries.
  const std::size_t line = entryLine(kNoEntry);
  notes.Headword(record.headword.empty(), record.storeTerminator, line);
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    const StoredEntry &entry = record.entries[e];
    if (!entry.textAreaSize) continue;
    std::uint64_t need = 0;
    for (const auto &field : kStoredEntryFields) {
      // field.text is a pointer to member and null for fields that are not texts. An absent text
      // adds nothing, while a present but empty one still counts with the StoredTextLength of size
      // 0.
      if (field.text != nullptr && entry.*field.text) {
        need += format::StoredTextLength((entry.*field.text)->size());
      }
    }
    if (*entry.textAreaSize != need) {
      notes.Note(entryLine(e), "entry " + std::to_string(e + 1) + " has a text area of " +
                                   std::to_string(*entry.textAreaSize) +
                                   " bytes where its texts need " + std::to_string(need) +
                                   "; pack writes the latter");
    }
  }
}

// textsChecked skips the UTF-8 and NUL checks only, for callers whose texts have been through them
// already; the headword and text area notes are made either way.
void Source_RecordNotes(const DictSourceRecord &record,
                        const std::function<std::size_t(std::size_t entry)> &entryLine,
                        SourceWriteResult &result, bool textsChecked) {
  NoteTaker notes(result);
  const std::size_t line = entryLine(kNoEntry);
  if (!textsChecked) notes.Text(record.headword, "the headword", line);
  notes.Headword(record.headword.empty(), record.storeTerminator, line);
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    const DictSourceEntry &entry = record.entries[e];
    const std::size_t lineOfEntry = entryLine(e);
    for (const auto &field : kDictSourceEntryFields) {
      if (!textsChecked && field.text != nullptr && entry.*field.text) {
        // The name of the text is passed as a function, so that no string is built for the many
        // texts that give no note. Entries are counted from 1 in messages: e = 0 reads "entry 1".
        notes.Text(*(entry.*field.text), lineOfEntry, [&] {
          return field.name + (" of entry " + std::to_string(e + 1));
        });
      }
    }
    if (entry.textAreaSize && *entry.textAreaSize != DictSource_TextsSize(entry)) {
      notes.Note(lineOfEntry, "entry " + std::to_string(e + 1) + " has a text area of " +
                                  std::to_string(*entry.textAreaSize) +
                                  " bytes where its texts need " +
                                  std::to_string(DictSource_TextsSize(entry)) +
                                  "; pack writes the latter");
    }
  }
}

void Source_Notes(const DictSource &source, const SourceNoteLines &lines,
                  SourceWriteResult &result) {
  Source_HeaderNotes(source.header, lines, result);
  for (std::size_t r = 0; r < source.records.size(); ++r) {
    Source_RecordNotes(source.records[r],
                       [&](std::size_t entry) { return lines.record(r, entry); }, result);
  }
}

// Turns the stored record into a DictSourceRecord and writes it through Record. copy_ is created
// on first use and then reused, so StoredRecord_CopyTo has to replace everything the previous
// record left there, and Record must not keep a reference to it.
void SourceWriter::Stored(const StoredRecord &record) {
  if (!copy_) copy_ = std::make_unique<DictSourceRecord>();
  StoredRecord_CopyTo(record, *copy_);
  Record(*copy_);
}

// Writes one row or JSON line, given without its closing line end, and keeps nextLine_ in step
// with the output. A quoted CSV cell holding one "\n" makes the row span two lines, so nextLine_
// grows by 2; without that, the line numbers after it would be too low.
void SourceWriter::Line(const std::string &text) {
  sink_(text);
  sink_("\n");
  // Most lines hold no line end of their own (a JSON line never does).
  const bool ends = std::memchr(text.data(), '\n', text.size()) != nullptr ||
                    std::memchr(text.data(), '\r', text.size()) != nullptr;
  nextLine_ += (ends ? SourceText_CountLineEnds(text) : 0) + 1;
}

}  // namespace kivdict::tool
