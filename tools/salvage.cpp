// The loader's reading of a file, step by step as in dictfile/: a record
// ends the records when its headword length is more than the file has left,
// or when the file ends inside the record or its entries; an empty record
// (length 0, or a zero first byte) is skipped; an entry whose texts need
// more than its text-area size (cut to what the file has left) is read to
// its end and dropped; a header text ends at its first zero byte or after
// its stored bytes, an entry text at its first zero byte or before its last
// stored byte. Headwords are compared by the library in the host code page,
// which this reading leaves to the load of what pack writes.
#include "tools/salvage.h"

#include <cstdint>
#include <optional>

#include "tools/host_text.h"
#include "tools/source_warnings.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  std::size_t left() const { return data_.size() - position_; }
  bool U32(std::uint32_t *value) {
    if (left() < 4) return false;
    *value = format::GetU32(reinterpret_cast<const unsigned char *>(data_.data() + position_));
    position_ += 4;
    return true;
  }
  bool Bytes(std::size_t count, std::string_view *bytes) {
    if (left() < count) return false;
    *bytes = data_.substr(position_, count);
    position_ += count;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

// The text up to its first zero byte.
std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

class Salvager {
 public:
  explicit Salvager(SalvageResult &result) : result_(result) {}

  // A text as a source holds it: as read when it is UTF-8, else as the UTF-8
  // of the library's reading; *converted tells which.
  static std::string Writable(std::string_view text, bool *converted) {
    *converted = !Utf8_IsValid(text);
    if (!*converted) return std::string(text);
    const std::string host = HostText_FromStored(std::string(text));
    return HostText_ToUtf8(host.data(), host.size());
  }

  std::optional<std::string> Text(std::string_view text, const std::string &where) {
    bool converted = false;
    std::string writable = Writable(text, &converted);
    if (converted) {
      Note(where + " is not valid UTF-8; written as the library reads it, " + Quote(writable));
    }
    return writable;
  }

  void Note(std::string note) { result_.notes.push_back(std::move(note)); }

 private:
  SalvageResult &result_;
};

// A version-2 header text: its length (0: absent), then its bytes, which
// end at the first zero byte or after the last one.
bool HeaderText(Reader &reader, Salvager &salvager, const char *what,
                std::optional<std::string> *text) {
  std::uint32_t length = 0;
  if (!reader.U32(&length)) return false;
  if (length == 0) return true;
  std::string_view bytes;
  if (!reader.Bytes(length, &bytes)) return false;
  *text = salvager.Text(UpToZero(bytes), std::string("the header: ") + what);
  return true;
}

bool Header(Reader &reader, Salvager &salvager, DictSourceHeader *header) {
  std::string_view magic;
  std::string_view reserved;
  std::uint32_t version = 0;
  if (!reader.Bytes(format::kMagicSize, &magic) || !reader.Bytes(format::kReservedSize, &reserved) ||
      !reader.U32(&version)) {
    return false;
  }
  if (magic != std::string_view(reinterpret_cast<const char *>(format::kMagic), format::kMagicSize)) {
    return false;
  }
  if (version != format::kVersion1 && version != format::kVersion2) return false;
  header->version = version;
  if (version == format::kVersion1) return true;
  return reader.U32(&header->number) &&
         HeaderText(reader, salvager, "the name", &header->name) &&
         HeaderText(reader, salvager, "the description", &header->description);
}

enum class EntryRead { kKept, kDropped, kStop };

EntryRead Entry(Reader &reader, Salvager &salvager, const std::string &where,
                DictSourceEntry *entry) {
  std::uint32_t stated = 0;
  if (!reader.U32(&stated)) return EntryRead::kStop;
  const std::uint64_t size = std::min<std::uint64_t>(stated, reader.left());
  std::uint64_t used = 0;
  bool fits = true;
  for (const auto &field : kDictSourceEntryFields) {
    if (field.number != nullptr) {
      if (!reader.U32(&(entry->*field.number))) return EntryRead::kStop;
      continue;
    }
    std::uint32_t length = 0;
    if (!reader.U32(&length)) return EntryRead::kStop;
    if (length == 0) continue;
    std::string_view bytes;
    if (!reader.Bytes(length, &bytes)) return EntryRead::kStop;
    if (!fits || length > size - used) {
      fits = false;
      continue;
    }
    used += length;
    // Stored bytes without a zero byte lose their last one to the terminator.
    const std::string_view text =
        bytes.find('\0') == std::string_view::npos ? bytes.substr(0, length - 1) : UpToZero(bytes);
    entry->*field.text = salvager.Text(text, where + ", " + field.name);
  }
  return fits ? EntryRead::kKept : EntryRead::kDropped;
}

}  // namespace

SalvageResult Salvage_Read(std::string_view plaintext) {
  SalvageResult result;
  Salvager salvager(result);
  Reader reader(plaintext);
  result.headerRead = Header(reader, salvager, &result.source.header);
  if (!result.headerRead) {
    result.notes.clear();
    result.source = DictSource{};
    return result;
  }
  std::size_t number = 0;  // of the records that carry a headword
  for (;;) {
    std::uint32_t length = 0;
    if (!reader.U32(&length)) break;
    if (length == 0) continue;
    std::string_view bytes;
    if (length > reader.left() || !reader.Bytes(length, &bytes)) break;
    if (bytes[0] == '\0') continue;
    std::uint32_t count = 0;
    if (!reader.U32(&count)) break;
    ++number;
    bool converted = false;
    DictSourceRecord record{Salvager::Writable(UpToZero(bytes), &converted), true, {}};
    const std::string where = "record " + std::to_string(number) + " (" + Quote(record.headword) + ")";
    if (converted && !record.headword.empty()) {
      salvager.Note(where + ": the headword is not valid UTF-8; written as the library reads it");
    }
    bool stop = false;
    for (std::uint32_t e = 0; e < count && !stop; ++e) {
      DictSourceEntry entry;
      switch (Entry(reader, salvager, where + ", entry " + std::to_string(e + 1), &entry)) {
        case EntryRead::kKept: record.entries.push_back(std::move(entry)); break;
        case EntryRead::kDropped: break;
        case EntryRead::kStop: stop = true; break;
      }
    }
    if (record.headword.empty()) {
      // The loader keeps it under an empty headword, which no source holds.
      salvager.Note(where + ": the headword becomes empty in the host code page, which a source "
                            "cannot hold; the record is left out");
    } else {
      result.source.records.push_back(std::move(record));
    }
    if (stop) break;
  }
  return result;
}

}  // namespace kivdict::tool
