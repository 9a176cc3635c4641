// The strict reader of a whole decrypted dictionary file, for tools that show
// a file's contents. Unlike the loader it accepts only well-formed files and
// says what is wrong and where: every length is checked against the bytes
// that are left before anything is taken, texts must end with their one zero
// byte (and keep the caller's rule, when there is one), an entry's texts must
// fit its text-area size, and only zero bytes may follow the last record.
// Empty headword records (length 0 or a zero first byte) carry nothing and
// are left out of the result. Texts stay as stored.
#include <string>

#include "source/dict_source.h"

namespace kivdict {
namespace {

using format::kHeaderV1Size;
using format::kMinEntrySize;

// A cursor over the plaintext that the Parse functions below share. position_ moves only after a
// length was checked against left(), so it never passes data_.size() and left() cannot wrap. data_
// and headword_ are views and result_ is a reference, so the plaintext and the result must outlive
// the parser.
class Parser {
 public:
  Parser(std::string_view data, const DictSourceTextRule *rule, DictSourceParseResult &result)
      : data_(data), rule_(rule), result_(result) {}

  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  std::size_t left() const { return data_.size() - position_; }

  // Where the next fault would stand.
  void InRecord(std::size_t record, std::string_view headword) {
    // The headword is kept as a view and copied only if a fault is recorded. entry_ goes back to 0
    // so that a fault in this record's headword is not blamed on the last entry of the record
    // before.
    record_ = record;
    headword_ = headword;
    entry_ = 0;
  }
  void InEntry(std::size_t entry) { entry_ = entry; }

  // Keeps the first fault only, with the record and entry set at that moment. The result is false
  // in every case, so a caller can record a fault and leave in one statement.
  bool Fail(std::size_t offset, std::string message, const char *field = "") {
    if (!failed_) {
      failed_ = true;
      result_.errorOffset = offset;
      result_.error = std::move(message);
      result_.errorRecord = record_;
      result_.errorEntry = entry_;
      result_.errorField = field;
      result_.errorHeadword = std::string(headword_);
    }
    return false;
  }

  bool U32(std::uint32_t *value, const char *what, const char *field = "") {
    if (left() < 4) {
      return Fail(position_, std::string("the file ends inside ") + what, field);
    }
    *value = format::GetU32(reinterpret_cast<const unsigned char *>(data_.data() + position_));
    position_ += 4;
    return true;
  }

  bool Bytes(std::size_t count, std::string_view *bytes, const char *what,
             const char *field = "") {
    // Comparing with the bytes left, instead of adding count to position_, means a huge stored
    // length cannot overflow a sum and slip through.
    if (left() < count) {
      return Fail(position_,
                  std::string(what) + " of " + std::to_string(count) +
                      " bytes runs past the end of the file (" + std::to_string(left()) +
                      " bytes left)",
                  field);
    }
    *bytes = data_.substr(position_, count);
    position_ += count;
    return true;
  }

  // The caller's rule for a text that starts at offset.
  bool Keeps(std::string_view text, std::size_t offset, const char *what, const char *field) {
    if (rule_ == nullptr) return true;
    // bad counts from 0 and the message from 1: a text whose first byte breaks the rule is
    // reported "from its byte 1 on".
    const std::size_t bad = rule_->firstBadByte(text);
    if (bad == std::string_view::npos) return true;
    Fail(offset,
         std::string(what) + " " + rule_->broken + " (from its byte " + std::to_string(bad + 1) +
             " on)",
         field);
    result_.errorText = std::string(text);
    return false;
  }

  // A text: its length, then its bytes ending with their only zero byte.
  // *stored gets the stored length (terminator included).
  bool Text(std::optional<std::string> *text, const char *what, std::uint32_t *stored,
            const char *field) {
    const std::size_t start = position_;
    std::uint32_t length = 0;
    // The temporary string behind c_str() lives until the end of the whole condition, so the
    // pointer is valid throughout the call.
    if (!U32(&length, (std::string("the length of ") + what).c_str(), field)) return false;
    *stored = length;
    if (length == 0) {
      // The entry may be reused from an earlier record, so an absent text has to clear what stood
      // there.
      text->reset();
      return true;
    }
    std::string_view bytes;
    if (!Bytes(length, &bytes, what, field)) return false;
    const std::size_t zero = bytes.find('\0');
    if (zero == std::string_view::npos) {
      return Fail(start, std::string(what) + " has no terminating zero byte", field);
    }
    // "ab" is stored as length 3 with its zero at index 2, which is size - 1. A zero at index 1 of
    // those 3 bytes fails here, and length 1 with a lone zero gives a present but empty text.
    if (zero != bytes.size() - 1) {
      return Fail(start, std::string(what) + " holds a zero byte before its end", field);
    }
    bytes.remove_suffix(1);
    if (!Keeps(bytes, start, what, field)) return false;
    *text = std::string(bytes);
    return true;
  }

  bool RestIsZero() const {
    return data_.find_first_not_of('\0', position_) == std::string_view::npos;
  }

 private:
  std::string_view data_;
  const DictSourceTextRule *rule_;
  DictSourceParseResult &result_;
  std::size_t position_ = 0;
  bool failed_ = false;
  std::size_t record_ = 0;
  std::size_t entry_ = 0;
  std::string_view headword_;
};

bool ParseHeader(Parser &parser, DictSourceHeader *header) {
  // This one check covers the fixed fields of a version-1 header, which is why the results of
  // Bytes and U32 are not tested until the version is known.
  if (parser.left() < kHeaderV1Size) {
    return parser.Fail(0, "the file ends inside its header (" + std::to_string(parser.left()) +
                              " bytes)");
  }
  std::string_view bytes;
  parser.Bytes(format::kMagicSize, &bytes, "the magic");
  if (bytes != std::string_view(reinterpret_cast<const char *>(format::kMagic),
                                format::kMagicSize)) {
    return parser.Fail(0, "not a dictionary file: the magic is not \"Ddbd\" and a zero byte");
  }
  header->magic = std::string(bytes);
  parser.Bytes(header->reserved.size(), &bytes, "the reserved bytes");
  for (std::size_t i = 0; i < header->reserved.size(); ++i) {
    header->reserved[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  const std::size_t versionOffset = parser.position();
  parser.U32(&header->version, "the version");
  if (header->version != format::kVersion1 && header->version != format::kVersion2) {
    return parser.Fail(versionOffset,
                       "unknown format version " + std::to_string(header->version), "version");
  }
  if (header->version == format::kVersion1) return true;
  std::uint32_t stored = 0;
  // The && chain reads the fields in file order and stops at the first fault. The stored lengths
  // are not needed here.
  return parser.U32(&header->number, "the resource number", "number") &&
         parser.Text(&header->name, "the resource name", &stored, "name") &&
         parser.Text(&header->description, "the resource description", &stored, "description");
}

bool ParseEntry(Parser &parser, DictSourceEntry *entry) {
  const std::size_t start = parser.position();
  std::uint32_t area = 0;
  if (!parser.U32(&area, "the text-area size of an entry")) return false;
  // 64 bits, so that several lengths near the 32-bit limit cannot wrap to a small sum that would
  // pass the check against area.
  std::uint64_t sum = 0;
  for (const auto &field : kDictSourceEntryFields) {
    if (field.number != nullptr) {
      const std::string what = std::string(field.name) + " of an entry";
      if (!parser.U32(&(entry->*field.number), what.c_str(), field.name)) return false;
      continue;
    }
    std::uint32_t stored = 0;
    if (!parser.Text(&(entry->*field.text), field.name, &stored, field.name)) return false;
    sum += stored;
  }
  if (sum > area) {
    return parser.Fail(start, "the texts of an entry need " + std::to_string(sum) +
                                  " bytes, more than its text-area size " +
                                  std::to_string(area));
  }
  // With "ab" as the only text, sum is 3: an area of 3 leaves textAreaSize unset, 10 is kept as
  // 10, and 2 was refused above. The reset matters because entries are reused.
  if (sum != area) {
    entry->textAreaSize = area;
  } else {
    entry->textAreaSize.reset();
  }
  return true;
}

// Reads the next record into record, which it reuses: *taken is set when it
// is one that carries a headword (then *number counts it).
bool ParseRecord(Parser &parser, DictSourceRecord &record, std::size_t *number, bool *taken) {
  *taken = false;
  const std::size_t start = parser.position();
  // Until the headword is read, a fault is placed in the record that would come next; an empty
  // record leaves *number as it is.
  parser.InRecord(*number + 1, {});
  std::uint32_t length = 0;
  if (!parser.U32(&length, "a headword length", "headword")) return false;
  std::string_view bytes;
  if (!parser.Bytes(length, &bytes, "a headword", "headword")) return false;
  // Bytes has already moved past the record, so reading goes on right behind it, with no entry
  // count expected.
  if (bytes.empty() || bytes[0] == '\0') return true;  // an empty record

  ++*number;
  record.storeTerminator = bytes.back() == '\0';
  if (record.storeTerminator) bytes.remove_suffix(1);
  // Set before the checks below, so that their faults carry the headword.
  parser.InRecord(*number, bytes);
  if (bytes.find('\0') != std::string_view::npos) {
    return parser.Fail(start, "the headword holds a zero byte before its end", "headword");
  }
  if (!parser.Keeps(bytes, start, "the headword", "headword")) return false;
  record.headword.assign(bytes);

  const std::size_t countOffset = parser.position();
  std::uint32_t count = 0;
  if (!parser.U32(&count, "an entry count")) return false;
  // Bounds count by what the file can hold before resize allocates for it; dividing the bytes left
  // avoids a product that could overflow.
  if (count > parser.left() / kMinEntrySize) {
    return parser.Fail(countOffset, "the entry count " + std::to_string(count) +
                                        " needs more bytes than the file has left (" +
                                        std::to_string(parser.left()) + ")");
  }
  // Entries left from the previous record keep their old values here; ParseEntry overwrites or
  // resets each field. After a fault some may be stale, but *taken stays false and the record is
  // not handed on.
  record.entries.resize(count);
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    parser.InEntry(e + 1);
    if (!ParseEntry(parser, &record.entries[e])) return false;
  }
  *taken = true;
  return true;
}

}  // namespace

DictSourceParseResult DictSource_ParseEach(
    std::string_view plaintext, const DictSourceTextRule *rule,
    const DictSourceRecordVisitor &visit,
    const std::function<void(const DictSourceHeader &)> &header) {
  DictSourceParseResult result;
  Parser parser(plaintext, rule, result);
  if (ParseHeader(parser, &result.source.header)) {
    if (header) header(result.source.header);
    // Declared outside the loop so that its strings and entries can reuse their memory from record
    // to record.
    DictSourceRecord record;
    std::size_t number = 0;
    // Without the test for zeros, padding of fewer than four bytes would fail as a cut-off
    // headword length. Zeros with other bytes after them are still read as records of length 0.
    while (parser.left() > 0 && !parser.RestIsZero()) {
      bool taken = false;
      // A fault ends the reading, but records already visited are not taken back; a caller has to
      // look at ok before relying on them.
      if (!ParseRecord(parser, record, &number, &taken)) break;
      if (taken) visit(record, number);
    }
  }
  result.ok = !parser.failed();
  return result;
}

// Copies each record, since the visitor's is overwritten by the next, and moves the list into the
// result even when the reading failed, so the records before the fault are kept.
DictSourceParseResult DictSource_Parse(std::string_view plaintext, const DictSourceTextRule *rule) {
  std::vector<DictSourceRecord> records;
  DictSourceParseResult result = DictSource_ParseEach(
      plaintext, rule,
      [&](const DictSourceRecord &record, std::size_t) { records.push_back(record); });
  result.source.records = std::move(records);
  return result;
}

}  // namespace kivdict
