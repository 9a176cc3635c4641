// The analysis behind pack's warnings and check's report. What the lookup
// makes of each field (its size, the S - 2 bytes a text keeps, which texts
// it escapes and which numbers it cuts to 16 bits) comes from the lookup's
// record table, lookup/record_fields.h, and the escape is the library's own.
#include "tools/source_warnings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "lookup/record_fields.h"
#include "text/text.h"
#include "tools/host_text.h"
#include "tools/source_format.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

// The record field that an entry field of the source fills; null for the
// fields the record does not carry (text10, num11, num13).
const RecordField *RecordFieldOf(const EntryField &source) {
  const RecordField *field = RecordField_Find(source.name);
  return field != nullptr && field->slot == RecordFieldSlot::kEntry ? field : nullptr;
}

constexpr std::size_t kHeadwordField = RecordField_Find("headword")->size;

// The length of text once the lookup has escaped it (as if its field had
// room for any result).
std::size_t EscapedLength(std::string_view text) {
  // Each escape makes three bytes four.
  std::vector<char> buffer(text.size() + text.size() / 3 + 1, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  const auto capacity = static_cast<std::uint32_t>(buffer.size());
  if (DictText_EscapeBarQuotes(buffer.data(), capacity) != 1) throw std::bad_alloc();
  return std::strlen(buffer.data());
}

// True when the loader keeps every ASCII text as it is and the code page
// has every ASCII character: then such a text needs no conversion.
bool AsciiStaysAsIs() {
  static const bool same = [] {
    std::string ascii;
    for (char32_t cp = 1; cp < 0x80; ++cp) {
      if (HostCodePage_Byte(cp) != cp) return false;
      ascii += static_cast<char>(cp);
    }
    return HostText_FromStored(ascii) == ascii;
  }();
  return same;
}

class Analyser {
 public:
  explicit Analyser(SourceAnalysis &result) : result_(result) {}

  // Lost characters of a stored text (valid UTF-8: the readers refuse any
  // other); the host form, in scratch unless it is the text itself. what
  // names the text in messages (kNoIndex entry) or is its field's name.
  std::string_view Convert(std::string_view utf8, std::vector<char> &scratch, std::size_t record,
                           std::size_t entry, const char *field, const char *what,
                           bool knownAscii = false) {
    if ((knownAscii || Utf8_IsAscii(utf8)) && AsciiStaysAsIs()) return utf8;
    // Valid UTF-8, which the loader turns into one byte per code point.
    static const std::array<unsigned char, 0x800> kLowBytes = [] {
      std::array<unsigned char, 0x800> bytes{};
      for (char32_t cp = 0; cp < bytes.size(); ++cp) bytes[cp] = HostCodePage_Byte(cp);
      return bytes;
    }();
    scratch.resize(utf8.size());
    char *out = scratch.data();
    char32_t lacking[8];
    std::size_t count = 0;
    std::vector<char32_t> more;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t n = utf8.size();
    const bool asciiAsIs = AsciiStaysAsIs();
    for (std::size_t i = 0; i < n;) {
      // Runs of ASCII, eight bytes at a time.
      std::uint64_t word;
      if (asciiAsIs && n - i >= 8 &&
          (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080u) == 0)) {
        std::memcpy(out, p + i, 8);
        out += 8;
        i += 8;
        continue;
      }
      const unsigned char lead = p[i];
      char32_t cp = lead;
      std::size_t length = 1;
      if (lead >= 0x80) {
        length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        if (n - i < length) break;
        cp = lead & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
      }
      i += length;
      const unsigned char byte = cp < kLowBytes.size() ? kLowBytes[cp] : HostCodePage_Byte(cp);
      *out++ = static_cast<char>(byte);
      if (byte != '?' || cp == U'?') continue;
      bool seen = false;
      for (std::size_t k = 0; k < count && !seen; ++k) seen = lacking[k] == cp;
      for (std::size_t k = 0; k < more.size() && !seen; ++k) seen = more[k] == cp;
      if (seen) continue;
      if (count < 8) {
        lacking[count++] = cp;
      } else {
        more.push_back(cp);
      }
    }
    scratch.resize(static_cast<std::size_t>(out - scratch.data()));
    const std::string_view host(scratch.data(), scratch.size());
    if (count > 0) {
      std::vector<char32_t> all(lacking, lacking + count);
      all.insert(all.end(), more.begin(), more.end());
      std::string list;
      for (char32_t cp : all) {
        if (!list.empty()) list += ", ";
        list += Utf8_Printable(Utf8_Encode(cp)) + " (" + Utf8_CodePointName(cp) + ")";
        ++result_.lostCharacters[cp];
      }
      Add(WarningKind::kLostCharacters, record, entry, field,
          What(entry, what) + ": the host code page lacks " + list + "; " +
              (all.size() == 1 ? "it is" : "they are") + " stored as \"?\"");
    }
    return host;
  }

  // "the headword", or "text6 of entry 3".
  static std::string What(std::size_t entry, const char *what) {
    if (entry == kNoIndex) return what;
    return std::string(what) + " of entry " + std::to_string(entry + 1);
  }

  void Add(WarningKind kind, std::size_t record, std::size_t entry, const std::string &field,
           std::string message) {
    result_.warnings.push_back({kind, record, entry, field, std::move(message)});
  }

 private:
  SourceAnalysis &result_;
};

// The fields of an entry that reach a record, with what the analysis needs
// of each, in the order of kStoredEntryFields.
struct CheckedField {
  std::uint32_t bit = 0;  // its bit in StoredEntry::asciiTexts
  std::size_t index = 0;  // its index in kStoredEntryFields
  std::optional<std::string_view> StoredEntry::*text = nullptr;
  std::uint32_t StoredEntry::*number = nullptr;
  const RecordField *field = nullptr;
};

const std::vector<CheckedField> &TextFields() {
  static const std::vector<CheckedField> fields = [] {
    std::vector<CheckedField> list;
    for (std::size_t f = 0; f < kDictSourceEntryFields.size(); ++f) {
      const RecordField *field = RecordFieldOf(kDictSourceEntryFields[f]);
      if (field == nullptr || field->kind != RecordFieldKind::kText) continue;
      CheckedField checked;
      checked.text = kStoredEntryFields[f].text;
      checked.bit = std::uint32_t{1} << f;
      checked.index = f;
      checked.field = field;
      list.push_back(checked);
    }
    return list;
  }();
  return fields;
}

const std::vector<CheckedField> &ShortNumberFields() {
  static const std::vector<CheckedField> fields = [] {
    std::vector<CheckedField> list;
    for (std::size_t f = 0; f < kDictSourceEntryFields.size(); ++f) {
      const RecordField *field = RecordFieldOf(kDictSourceEntryFields[f]);
      if (field == nullptr || field->kind != RecordFieldKind::kShortNumber) continue;
      CheckedField checked;
      checked.number = kStoredEntryFields[f].number;
      checked.field = field;
      list.push_back(checked);
    }
    return list;
  }();
  return fields;
}

void AnalyseStored(const StoredRecord &record, std::size_t r, HeadwordTracker &headwords,
                   std::size_t place, SourceAnalysis &result) {
  Analyser analyser(result);
  static thread_local std::vector<char> headwordScratch, textScratch;
  const std::string_view host = analyser.Convert(record.headword, headwordScratch, r, kNoIndex,
                                                 "headword", "the headword",
                                                 record.asciiHeadword);
  if (host.size() > RecordField_TextRoom(kHeadwordField)) {
    analyser.Add(WarningKind::kHeadwordTooLong, r, kNoIndex, "headword",
                 "the headword is " + std::to_string(host.size()) +
                     " bytes in the host code page; a record's headword field (" +
                     std::to_string(kHeadwordField) + " bytes) keeps the first " +
                     std::to_string(RecordField_TextRoom(kHeadwordField)));
  }
  SourceWarning merged{};
  if (headwords.Add(record.headword, host, place, &merged)) {
    merged.record = r;
    result.warnings.push_back(std::move(merged));
  }
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    const StoredEntry &entry = record.entries[e];
    for (const CheckedField &slot : TextFields()) {
      const std::optional<std::string_view> &text = entry.*slot.text;
      if (!text) continue;
      const RecordField *field = slot.field;
      // A text whose every character the code page has, as the strict
      // reading found, needs its host form only for the escape, and only
      // when it holds "'|'" (no other character becomes a quote or a bar).
      std::string_view hostText;
      std::size_t hostSize = 0;
      if ((entry.keptTexts & slot.bit) != 0 && AsciiStaysAsIs() &&
          !(field->escaped && text->find("'|'") != std::string_view::npos)) {
        hostSize = entry.hostSizes[slot.index];
      } else {
        hostText = analyser.Convert(*text, textScratch, r, e, field->name, field->name,
                                    (entry.asciiTexts & slot.bit) != 0);
        hostSize = hostText.size();
      }
      const std::size_t keeps = RecordField_TextRoom(field->size);
      if (hostSize > keeps) {
        analyser.Add(WarningKind::kTextTooLong, r, e, field->name,
                     Analyser::What(e, field->name) + " is " + std::to_string(hostSize) +
                         " bytes in the host code page; its record field (" +
                         std::to_string(field->size) + " bytes) keeps the first " +
                         std::to_string(keeps));
      } else if (field->escaped && hostText.find("'|'") != std::string_view::npos &&
                 EscapedLength(hostText) + 1 > field->size) {
        // A text without a '|' quote is not changed by the escape.
        analyser.Add(WarningKind::kEscapeTooLong, r, e, field->name,
                     Analyser::What(e, field->name) + " needs " +
                         std::to_string(EscapedLength(hostText)) +
                         " bytes with its '|' escaped as '||', more than its record field (" +
                         std::to_string(field->size) + " bytes) holds with the zero byte; "
                         "the lookup returns it unescaped");
      }
    }
    for (const CheckedField &slot : ShortNumberFields()) {
      const RecordField *field = slot.field;
      const std::uint32_t value = entry.*slot.number;
      const std::uint32_t limit = (std::uint32_t{1} << (8 * field->size)) - 1;
      if (value > limit) {
        analyser.Add(WarningKind::kNumberTooLarge, r, e, field->name,
                     Analyser::What(e, field->name) + " is " + std::to_string(value) +
                         "; its record field (" + std::to_string(8 * field->size) +
                         " bits) keeps only its low bits, " + std::to_string(value & limit));
      }
    }
  }
}

}  // namespace

const char *WarningKind_Name(WarningKind kind) {
  switch (kind) {
    case WarningKind::kLostCharacters: return "lost-characters";
    case WarningKind::kTextTooLong: return "text-too-long";
    case WarningKind::kEscapeTooLong: return "escape-too-long";
    case WarningKind::kNumberTooLarge: return "number-too-large";
    case WarningKind::kHeadwordTooLong: return "headword-too-long";
    case WarningKind::kHeadwordCollision: return "headword-collision";
    case WarningKind::kRepeatedHeadword: return "repeated-headword";
  }
  return "";
}

// The headwords: each distinct UTF-8 headword once, with its host form,
// found by either text through an open-addressing hash table of its own.
struct HeadwordTracker::Table {
  struct Entry {
    std::string_view utf8, host;
    std::uint32_t firstSource = 0, lastSource = 0;
    std::uint64_t firstPlace = 0, lastPlace = 0;
  };
  std::vector<Entry> entries;
  // Per slot 0 for none, else the text's hash in the high 32 bits and the
  // entry's index + 1 in the low ones; a power of two in size.
  std::vector<std::uint64_t> byUtf8 = std::vector<std::uint64_t>(1024);
  std::vector<std::uint64_t> byHost = std::vector<std::uint64_t>(1024);
  std::vector<std::unique_ptr<char[]>> blocks;
  char *room = nullptr;
  std::size_t roomLeft = 0;

  static std::uint32_t Hash(std::string_view text) {
    // Both halves of a 64-bit hash; a 32-bit one as it is.
    const std::uint64_t hash = std::hash<std::string_view>()(text);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }

  std::string_view Keep(std::string_view text) {
    if (text.size() > roomLeft) {
      const std::size_t size = std::max<std::size_t>(text.size(), 1 << 20);
      blocks.push_back(std::make_unique<char[]>(size));
      room = blocks.back().get();
      roomLeft = size;
    }
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    const std::string_view kept(room, text.size());
    room += text.size();
    roomLeft -= text.size();
    return kept;
  }

  // The slot of text in slots (host or UTF-8 texts): the one that holds
  // it, or the empty one where it goes.
  std::uint64_t &Slot(std::vector<std::uint64_t> &slots, std::string_view text,
                      std::uint32_t hash, bool host) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      std::uint64_t &slot = slots[at];
      if (slot == 0) return slot;
      if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
      const Entry &entry = entries[static_cast<std::uint32_t>(slot) - 1];
      if ((host ? entry.host : entry.utf8) == text) return slot;
    }
  }

  static std::uint64_t SlotOf(std::uint32_t hash, std::size_t index) {
    return static_cast<std::uint64_t>(hash) << 32 | static_cast<std::uint32_t>(index + 1);
  }
  static std::size_t IndexOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot) - 1;
  }

  void Grow() {
    for (std::vector<std::uint64_t> *slots : {&byUtf8, &byHost}) {
      std::vector<std::uint64_t> grown(slots->size() * 2);
      const std::size_t mask = grown.size() - 1;
      for (const std::uint64_t slot : *slots) {
        if (slot == 0) continue;
        std::size_t at = static_cast<std::size_t>(slot >> 32) & mask;
        while (grown[at] != 0) at = (at + 1) & mask;
        grown[at] = slot;
      }
      slots->swap(grown);
    }
  }
};

HeadwordTracker::HeadwordTracker() : table_(std::make_unique<Table>()), labels_(1) {}
HeadwordTracker::~HeadwordTracker() = default;

void HeadwordTracker::NextSource(Label label) { labels_.push_back(std::move(label)); }

std::string HeadwordTracker::PlaceText(std::uint32_t source, std::uint64_t place) const {
  if (labels_[source]) return labels_[source](static_cast<std::size_t>(place));
  return std::to_string(place);
}

bool HeadwordTracker::Add(std::string_view utf8, std::string_view host, std::size_t place,
                          SourceWarning *warning) {
  Table &table = *table_;
  const auto source = static_cast<std::uint32_t>(labels_.size() - 1);
  const std::uint32_t utf8Hash = Table::Hash(utf8);
  const std::uint32_t hostHash = host == utf8 ? utf8Hash : Table::Hash(host);
  // Both tables are looked at: their slots are fetched at once.
  __builtin_prefetch(&table.byUtf8[utf8Hash & (table.byUtf8.size() - 1)]);
  __builtin_prefetch(&table.byHost[hostHash & (table.byHost.size() - 1)]);
  std::uint64_t &bySpelling = table.Slot(table.byUtf8, utf8, utf8Hash, false);
  std::size_t index = 0;
  if (bySpelling != 0) {
    index = Table::IndexOf(bySpelling);
    Table::Entry &entry = table.entries[index];
    if (entry.lastSource == source) {
      warning->kind = WarningKind::kRepeatedHeadword;
      warning->field = "headword";
      warning->message = "headword " + Quote(std::string(utf8)) + " also stands at " +
                         PlaceText(source, entry.lastPlace) +
                         ": the library merges the entries of both, these behind those";
      return true;
    }
    entry.lastSource = source;
    entry.lastPlace = place;
  } else {
    Table::Entry entry;
    entry.utf8 = table.Keep(utf8);
    entry.host = host == utf8 ? entry.utf8 : table.Keep(host);
    entry.firstSource = entry.lastSource = source;
    entry.firstPlace = entry.lastPlace = place;
    index = table.entries.size();
    table.entries.push_back(entry);
    bySpelling = Table::SlotOf(utf8Hash, index);
  }
  const Table::Entry &entry = table.entries[index];
  std::uint64_t &byHost = table.Slot(table.byHost, entry.host, hostHash, true);
  bool warned = false;
  if (byHost == 0) {
    byHost = Table::SlotOf(hostHash, index);
  } else if (Table::IndexOf(byHost) != index) {
    const Table::Entry &first = table.entries[Table::IndexOf(byHost)];
    warning->kind = WarningKind::kHeadwordCollision;
    warning->field = "headword";
    warning->message = "headword " + Quote(std::string(utf8)) + " becomes " +
                       Quote(HostText_ToUtf8(host.data(), host.size())) +
                       " in the host code page, as does " + Quote(std::string(first.utf8)) +
                       " at " + PlaceText(first.firstSource, first.firstPlace) +
                       ": the library merges them into one headword";
    warned = true;
  }
  if (table.entries.size() * 2 > table.byUtf8.size()) table.Grow();
  return warned;
}

void Source_AnalyseHeader(const DictSourceHeader &header, SourceAnalysis &result) {
  Analyser analyser(result);
  std::vector<char> scratch;
  if (header.name) {
    analyser.Convert(*header.name, scratch, kNoIndex, kNoIndex, "name", "the name");
  }
  if (header.description) {
    analyser.Convert(*header.description, scratch, kNoIndex, kNoIndex, "description",
                     "the description");
  }
}

void Source_AnalyseRecord(const DictSourceRecord &record, std::size_t r,
                          HeadwordTracker &headwords, std::size_t place,
                          SourceAnalysis &result) {
  static thread_local StoredRecord stored;
  StoredRecord_Of(record, stored);
  AnalyseStored(stored, r, headwords, place, result);
}

void Source_AnalyseStored(const StoredRecord &record, std::size_t r, HeadwordTracker &headwords,
                          std::size_t place, SourceAnalysis &result) {
  AnalyseStored(record, r, headwords, place, result);
}

SourceAnalysis Source_Analyse(const DictSource &source, HeadwordTracker &headwords,
                              const std::function<std::string(std::size_t)> &label) {
  SourceAnalysis result;
  headwords.NextSource(label);
  Source_AnalyseHeader(source.header, result);
  for (std::size_t r = 0; r < source.records.size(); ++r) {
    Source_AnalyseRecord(source.records[r], r, headwords, r, result);
  }
  return result;
}

std::string LostCharacters_Summary(const std::map<char32_t, std::size_t> &lost) {
  std::string line;
  for (const auto &[cp, texts] : lost) {
    if (!line.empty()) line += ", ";
    line += Utf8_Printable(Utf8_Encode(cp)) + " (" + Utf8_CodePointName(cp) + ") in " +
            std::to_string(texts) + (texts == 1 ? " text" : " texts");
  }
  return line;
}

}  // namespace kivdict::tool
