// The analysis behind pack's warnings and check's report. What the lookup
// makes of each field (its size, the S - 2 bytes a text keeps, which texts
// it escapes and which numbers it cuts to 16 bits) comes from the lookup's
// record table, lookup/record_fields.h, and the escape is the library's own.
#include "tools/source_warnings.h"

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
std::size_t EscapedLength(const std::string &text) {
  // Each escape makes three bytes four.
  std::vector<char> buffer(text.size() + text.size() / 3 + 1, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  const auto capacity = static_cast<std::uint32_t>(buffer.size());
  if (DictText_EscapeBarQuotes(buffer.data(), capacity) != 1) throw std::bad_alloc();
  return std::strlen(buffer.data());
}

class Analyser {
 public:
  explicit Analyser(SourceAnalysis &result) : result_(result) {}

  // Lost characters of a stored text (valid UTF-8: the readers refuse any
  // other); the host form.
  std::string Convert(const std::string &utf8, std::size_t record, std::size_t entry,
                      const std::string &field, const std::string &what) {
    const std::string host = HostText_FromStored(utf8);
    const Utf8DecodeResult decoded = Utf8_Decode(utf8);
    std::vector<char32_t> lacking;
    std::set<char32_t> seen;
    for (char32_t cp : decoded.codePoints) {
      if (cp == U'?' || HostCodePage_Byte(cp) != '?') continue;
      if (seen.insert(cp).second) lacking.push_back(cp);
    }
    if (!lacking.empty()) {
      std::string list;
      for (char32_t cp : lacking) {
        if (!list.empty()) list += ", ";
        list += Utf8_Printable(Utf8_Encode(cp)) + " (" + Utf8_CodePointName(cp) + ")";
        ++result_.lostCharacters[cp];
      }
      Add(WarningKind::kLostCharacters, record, entry, field,
          what + ": the host code page lacks " + list + "; " +
              (lacking.size() == 1 ? "it is" : "they are") + " stored as \"?\"");
    }
    return host;
  }

  void Add(WarningKind kind, std::size_t record, std::size_t entry, const std::string &field,
           std::string message) {
    result_.warnings.push_back({kind, record, entry, field, std::move(message)});
  }

 private:
  SourceAnalysis &result_;
};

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

bool HeadwordTracker::Add(const std::string &utf8, const std::string &host,
                          const std::string &label, SourceWarning *warning) {
  const auto same = sameSource_.find(utf8);
  if (same != sameSource_.end()) {
    warning->kind = WarningKind::kRepeatedHeadword;
    warning->field = "headword";
    warning->message = "headword " + Quote(utf8) + " also stands at " + same->second +
                       ": the library merges the entries of both, these behind those";
    return true;
  }
  sameSource_.emplace(utf8, label);
  const auto first = byHost_.find(host);
  if (first == byHost_.end()) {
    byHost_.emplace(host, First{utf8, label});
    return false;
  }
  if (first->second.utf8 == utf8) return false;  // the same headword in another source
  warning->kind = WarningKind::kHeadwordCollision;
  warning->field = "headword";
  warning->message = "headword " + Quote(utf8) + " becomes " +
                     Quote(HostText_ToUtf8(host.data(), host.size())) +
                     " in the host code page, as does " + Quote(first->second.utf8) + " at " +
                     first->second.label + ": the library merges them into one headword";
  return true;
}

void Source_AnalyseHeader(const DictSourceHeader &header, SourceAnalysis &result) {
  Analyser analyser(result);
  if (header.name) analyser.Convert(*header.name, kNoIndex, kNoIndex, "name", "the name");
  if (header.description) {
    analyser.Convert(*header.description, kNoIndex, kNoIndex, "description", "the description");
  }
}

void Source_AnalyseRecord(const DictSourceRecord &record, std::size_t r,
                          HeadwordTracker &headwords, const std::string &label,
                          SourceAnalysis &result) {
  Analyser analyser(result);
  const std::string host =
      analyser.Convert(record.headword, r, kNoIndex, "headword", "the headword");
  if (host.size() > RecordField_TextRoom(kHeadwordField)) {
    analyser.Add(WarningKind::kHeadwordTooLong, r, kNoIndex, "headword",
                 "the headword is " + std::to_string(host.size()) +
                     " bytes in the host code page; a record's headword field (" +
                     std::to_string(kHeadwordField) + " bytes) keeps the first " +
                     std::to_string(RecordField_TextRoom(kHeadwordField)));
  }
  SourceWarning merged{};
  if (headwords.Add(record.headword, host, label, &merged)) {
    merged.record = r;
    result.warnings.push_back(std::move(merged));
  }
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    const DictSourceEntry &entry = record.entries[e];
    const std::string of = " of entry " + std::to_string(e + 1);
    for (const EntryField &slot : kDictSourceEntryFields) {
      const RecordField *field = RecordFieldOf(slot);
      if (field == nullptr || field->kind != RecordFieldKind::kText) continue;
      const std::optional<std::string> &text = entry.*slot.text;
      if (!text) continue;
      const std::string name = field->name;
      const std::string hostText = analyser.Convert(*text, r, e, name, name + of);
      const std::size_t keeps = RecordField_TextRoom(field->size);
      if (hostText.size() > keeps) {
        analyser.Add(WarningKind::kTextTooLong, r, e, name,
                     name + of + " is " + std::to_string(hostText.size()) +
                         " bytes in the host code page; its record field (" +
                         std::to_string(field->size) + " bytes) keeps the first " +
                         std::to_string(keeps));
      } else if (field->escaped && EscapedLength(hostText) + 1 > field->size) {
        analyser.Add(WarningKind::kEscapeTooLong, r, e, name,
                     name + of + " needs " + std::to_string(EscapedLength(hostText)) +
                         " bytes with its '|' escaped as '||', more than its record field (" +
                         std::to_string(field->size) + " bytes) holds with the zero byte; "
                         "the lookup returns it unescaped");
      }
    }
    for (const EntryField &slot : kDictSourceEntryFields) {
      const RecordField *field = RecordFieldOf(slot);
      if (field == nullptr || field->kind != RecordFieldKind::kShortNumber) continue;
      const std::uint32_t value = entry.*slot.number;
      const std::uint32_t limit = (std::uint32_t{1} << (8 * field->size)) - 1;
      if (value > limit) {
        analyser.Add(WarningKind::kNumberTooLarge, r, e, field->name,
                     std::string(field->name) + of + " is " + std::to_string(value) +
                         "; its record field (" + std::to_string(8 * field->size) +
                         " bits) keeps only its low bits, " + std::to_string(value & limit));
      }
    }
  }
}

SourceAnalysis Source_Analyse(const DictSource &source, HeadwordTracker &headwords,
                              const std::function<std::string(std::size_t)> &label) {
  SourceAnalysis result;
  Source_AnalyseHeader(source.header, result);
  for (std::size_t r = 0; r < source.records.size(); ++r) {
    Source_AnalyseRecord(source.records[r], r, headwords, label(r), result);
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
