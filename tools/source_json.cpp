// Reading and writing the JSON Lines source of a dictionary file.
#include "tools/source_json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
// RapidJSON scans strings sixteen bytes at a time where SSE2 is there (every
// x86-64); the line it reads has room behind its end for that.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>
#ifdef KIVDICT_TOOL_SIMDJSON
#include <simdjson.h>
#endif
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/source_text.h"
#include "tools/strict_reading.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

using Json = nlohmann::json;

// A problem with the content of one line; the caller adds the line number.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Quoted(const std::string &name) { return "\"" + name + "\""; }

std::string TypeName(const Json &value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

// An integer's JSON text is its digits (or "-0", which reads as 0); floats,
// negative numbers and other types are refused.
std::uint32_t ReadNumber(const Json &value, const std::string &what) {
  if (value.is_number_integer()) {
    if (const std::optional<std::uint32_t> number = SourceNumber_FromDigits(value.dump())) {
      return *number;
    }
  }
  throw LineError(SourceNumber_Refusal(what, value.is_number() ? value.dump() : TypeName(value)));
}

std::optional<std::string> ReadText(const Json &value, const std::string &what) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    throw LineError(what + " must be a string or null, not " + TypeName(value));
  }
  const auto &text = value.get_ref<const std::string &>();
  if (text.find('\0') != std::string::npos) {
    throw LineError(what + " holds a NUL character (\\u0000), which a stored text cannot hold");
  }
  return text;
}

// Parses one line; a key that appears twice in one object is an error (the
// JSON library would silently keep the last one).
Json ParseLine(std::string_view line, std::size_t &column) {
  std::vector<std::set<std::string>> keys;
  std::string repeated;
  auto callback = [&](int, Json::parse_event_t event, Json &parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: keys.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
            repeated.empty()) {
          repeated = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  Json value;
  try {
    value = Json::parse(line.begin(), line.end(), callback);
  } catch (const Json::parse_error &e) {
    // e.what() is "[json.exception.parse_error.101] parse error at line 1,
    // column 7: syntax error ..."; keep what follows the position.
    std::string message = e.what();
    const std::size_t at = message.find(": ", message.find("parse error"));
    if (at != std::string::npos) message = message.substr(at + 2);
    column = e.byte;
    throw LineError("invalid JSON: " + message);
  }
  if (!repeated.empty()) throw LineError("field " + Quoted(repeated) + " appears twice");
  return value;
}

void ReadHeader(const Json &object, DictSourceHeader &header) {
  for (const auto &[key, value] : object.items()) {
    if (HeaderField_Find(key) == nullptr) {
      throw LineError("unknown field " + Quoted(key) + " in the header (it has " +
                      HeaderField_List() + ")");
    }
  }
  if (!object.contains("version")) throw LineError("the header needs \"version\" (1 or 2)");
  const std::uint32_t version = ReadNumber(object.at("version"), "\"version\"");
  if (std::optional<std::string> refusal = SourceVersion_Refusal(version)) {
    throw LineError(*refusal);
  }
  header.version = version;
  for (const HeaderField &field : kHeaderFields) {
    if (field.needsVersion2 && version == 1 && object.contains(field.name)) {
      throw LineError(Quoted(field.name) + " needs \"version\": 2");
    }
  }
  for (const HeaderField &field : kHeaderFields) {
    if (field.number == &DictSourceHeader::version || !object.contains(field.name)) continue;
    const Json &value = object.at(field.name);
    if (field.number != nullptr) {
      header.*field.number = ReadNumber(value, Quoted(field.name));
    } else {
      header.*field.text = ReadText(value, Quoted(field.name));
    }
  }
}

DictSourceEntry ReadEntry(const Json &object, std::size_t index) {
  const std::string which = "entry " + std::to_string(index);
  if (!object.is_object()) throw LineError(which + " must be an object, not " + TypeName(object));
  DictSourceEntry entry;
  for (const auto &[key, value] : object.items()) {
    const EntryField *field = EntryField_Find(key);
    if (field == nullptr) {
      throw LineError("unknown field " + Quoted(key) + " in " + which + " (an entry has " +
                      EntryField_List() + ")");
    }
    const std::string what = "field " + Quoted(key) + " of " + which;
    if (field->number != nullptr) {
      entry.*(field->number) = ReadNumber(value, what);
    } else {
      entry.*(field->text) = ReadText(value, what);
    }
  }
  return entry;
}

DictSourceRecord ReadRecord(const Json &object) {
  for (const auto &[key, value] : object.items()) {
    if (key != "headword" && key != "entries") {
      throw LineError("unknown field " + Quoted(key) +
                      " in a record (it has \"headword\" and \"entries\")");
    }
  }
  DictSourceRecord record;
  const Json &headwordValue = object.at("headword");
  if (!headwordValue.is_string()) {
    throw LineError("\"headword\" must be a string, not " + TypeName(headwordValue));
  }
  const std::optional<std::string> headword = ReadText(headwordValue, "\"headword\"");
  if (headword->empty()) throw LineError("\"headword\" must not be empty");
  record.headword = *headword;
  if (object.contains("entries")) {
    const Json &entries = object.at("entries");
    if (!entries.is_array()) {
      throw LineError("\"entries\" must be an array, not " + TypeName(entries));
    }
    std::size_t index = 1;
    for (const Json &entry : entries) record.entries.push_back(ReadEntry(entry, index++));
  }
  return record;
}

// A line with any of the header's fields (and no headword) is the header.
bool IsHeader(const Json &object) {
  for (const HeaderField &field : kHeaderFields) {
    if (object.contains(field.name)) return true;
  }
  return false;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The index in kDictSourceEntryFields of the field named key ("num" or
// "text" and its number), or -1, without comparing it to every name.
int EntryFieldIndex(std::string_view key) {
  static const std::array<std::array<int, 100>, 2> kIndex = [] {
    std::array<std::array<int, 100>, 2> index{};
    for (auto &row : index) row.fill(-1);
    for (std::size_t i = 0; i < kDictSourceEntryFields.size(); ++i) {
      const EntryField &field = kDictSourceEntryFields[i];
      const std::string_view name = field.name;
      const std::string_view digits = name.substr(field.text != nullptr ? 4 : 3);
      int number = 0;
      for (char c : digits) number = number * 10 + (c - '0');
      index[field.text != nullptr ? 1 : 0][static_cast<std::size_t>(number)] = static_cast<int>(i);
    }
    return index;
  }();
  const bool text = key.starts_with("text");
  if (!text && !key.starts_with("num")) return -1;
  const std::string_view digits = key.substr(text ? 4 : 3);
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return -1;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return kIndex[text ? 1 : 0][static_cast<std::size_t>(number)];
}

// Clears what an entry written over holds from before in the fields that
// the line did not give (bit i of seen: kDictSourceEntryFields[i] given).
void ClearUnseenFields(DictSourceEntry &entry, std::uint32_t seen) {
  for (std::size_t i = 0; i < kDictSourceEntryFields.size(); ++i) {
    if ((seen & (std::uint32_t{1} << i)) != 0) continue;
    const EntryField &field = kDictSourceEntryFields[i];
    if (field.number != nullptr) {
      entry.*field.number = 0;
    } else {
      (entry.*field.text).reset();
    }
  }
  entry.textAreaSize.reset();
}

// The usual record line, read by RapidJSON's SAX reader straight into a
// DictSourceRecord: an object with a non-empty "headword" and an array of
// "entries", each an object of known fields, each once, numbers as plain
// digits within 32 bits, texts as strings without NUL or null. On anything
// else it gives up (a handler returns false, or the syntax is wrong), and the
// line goes to the DOM reader above, which names the fault; a line that
// both read gives the same record. The record's entries and texts are
// written over where the record has them from before (entries() says how
// many are this line's), so that their memory serves line after line.
class FastRecord {
 public:
  using Ch = char;
  // escapes: whether the line holds a \u escape.
  FastRecord(DictSourceRecord &record, bool escapes) : record_(record), escapes_(escapes) {}

  bool StartObject() {
    switch (state_) {
      case State::kStart: state_ = State::kRecordKey; return true;
      case State::kEntryList:
        if (entries_ == record_.entries.size()) record_.entries.emplace_back();
        ++entries_;
        seenFields_ = 0;
        state_ = State::kEntryKey;
        return true;
      default: return false;
    }
  }
  bool Key(const char *text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (state_ == State::kRecordKey) {
      bool &seen = key == "headword" ? sawHeadword_ : sawEntries_;
      if ((key != "headword" && key != "entries") || seen) return false;
      seen = true;
      state_ = key == "headword" ? State::kHeadword : State::kEntries;
      return true;
    }
    if (state_ != State::kEntryKey) return false;
    const int index = EntryFieldIndex(key);
    if (index < 0) return false;
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((seenFields_ & bit) != 0) return false;
    seenFields_ |= bit;
    field_ = &kDictSourceEntryFields[static_cast<std::size_t>(index)];
    state_ = State::kEntryValue;
    return true;
  }
  bool String(const char *text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    // Only a \u escape makes a NUL: the line itself holds none.
    if (escapes_ && value.find('\0') != std::string_view::npos) return false;
    if (state_ == State::kHeadword) {
      if (value.empty()) return false;
      record_.headword.assign(value);
      state_ = State::kRecordKey;
      return true;
    }
    if (state_ != State::kEntryValue || field_->text == nullptr) return false;
    std::optional<std::string> &stored = Entry().*(field_->text);
    if (stored) {
      stored->assign(value);
    } else {
      stored.emplace(value);
    }
    state_ = State::kEntryKey;
    return true;
  }
  bool RawNumber(const char *text, rapidjson::SizeType length, bool) {
    if (state_ != State::kEntryValue || field_->number == nullptr) return false;
    const std::optional<std::uint32_t> number =
        SourceNumber_FromDigits(std::string_view(text, length));
    if (!number) return false;
    Entry().*(field_->number) = *number;
    state_ = State::kEntryKey;
    return true;
  }
  bool Null() {
    if (state_ != State::kEntryValue || field_->text == nullptr) return false;
    (Entry().*(field_->text)).reset();
    state_ = State::kEntryKey;
    return true;
  }
  bool StartArray() {
    if (state_ != State::kEntries) return false;
    state_ = State::kEntryList;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (state_ != State::kEntryList) return false;
    state_ = State::kRecordKey;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (state_ == State::kEntryKey) {
      // What the entry held from before and this line does not give.
      ClearUnseenFields(Entry(), seenFields_);
      state_ = State::kEntryList;
      return true;
    }
    if (state_ != State::kRecordKey || !sawHeadword_) return false;
    state_ = State::kDone;
    return true;
  }
  // Numbers come as RawNumber (kParseNumbersAsStringsFlag), so that their
  // digits are checked as the DOM reader checks them.
  bool Bool(bool) { return false; }
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }

  bool done() const { return state_ == State::kDone; }
  std::size_t entries() const { return entries_; }

 private:
  enum class State {
    kStart, kRecordKey, kHeadword, kEntries, kEntryList, kEntryKey, kEntryValue, kDone
  };
  DictSourceEntry &Entry() { return record_.entries[entries_ - 1]; }

  DictSourceRecord &record_;
  std::size_t entries_ = 0;  // of this line
  bool escapes_;
  State state_ = State::kStart;
  bool sawHeadword_ = false, sawEntries_ = false;
  std::uint32_t seenFields_ = 0;
  const EntryField *field_ = nullptr;
};
static_assert(kDictSourceEntryFields.size() <= 32);

// True when every text of record is UTF-8: a \u escape can make one that is
// not (a lone low surrogate, which RapidJSON takes and the DOM reader does
// not).
bool TextsAreUtf8(const DictSourceRecord &record) {
  if (!Utf8_IsValid(record.headword)) return false;
  for (const DictSourceEntry &entry : record.entries) {
    for (const EntryField &field : kDictSourceEntryFields) {
      if (field.text != nullptr && entry.*field.text && !Utf8_IsValid(*(entry.*field.text))) {
        return false;
      }
    }
  }
  return true;
}

#ifdef KIVDICT_TOOL_SIMDJSON
// The longest line SimdRecord reads; longer ones go to FastRecord, since
// simdjson's reader keeps buffers of several times the longest line it was
// given for as long as it lives (a record line is rarely above a few KiB).
constexpr std::size_t kSimdLineLimit = std::size_t{1} << 20;

// The usual record line again, read by simdjson's On-Demand reader into the
// record as FastRecord does, and held to the same rules. It takes less:
// a line with a \u escape, a number other than plain digits, and anything
// malformed or unexpected end it with false, and the line goes on to
// FastRecord and the DOM reader unchanged. line points to length bytes with
// simdjson::SIMDJSON_PADDING more behind them. On true, record's first
// *entries entries are this line's.
class SimdRecord {
 public:
  bool Read(const char *line, std::size_t length, std::size_t capacity,
            DictSourceRecord &record, std::size_t &entries) {
    namespace od = simdjson::ondemand;
    od::document document;
    if (parser_.iterate(simdjson::padded_string_view(line, length, capacity)).get(document)) {
      return false;
    }
    od::object object;
    if (document.get_object().get(object)) return false;
    bool sawHeadword = false, sawEntries = false;
    entries = 0;
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      od::value value;
      if (field.value().get(value)) return false;
      if (key == "headword") {
        if (sawHeadword) return false;
        sawHeadword = true;
        std::string_view text;
        if (value.get_string().get(text) || text.empty()) return false;
        record.headword.assign(text);
      } else if (key == "entries") {
        if (sawEntries) return false;
        sawEntries = true;
        od::array list;
        if (value.get_array().get(list)) return false;
        for (auto element : list) {
          od::object entry;
          if (element.get_object().get(entry)) return false;
          if (entries == record.entries.size()) record.entries.emplace_back();
          if (!ReadEntry(entry, record.entries[entries++])) return false;
        }
      } else {
        return false;
      }
    }
    // Nothing may follow the object: the document has no token left.
    return sawHeadword && document.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

 private:
  static bool ReadEntry(simdjson::ondemand::object &object, DictSourceEntry &entry) {
    namespace od = simdjson::ondemand;
    std::uint32_t seen = 0;
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      const int index = EntryFieldIndex(key);
      if (index < 0) return false;
      const std::uint32_t bit = std::uint32_t{1} << index;
      if ((seen & bit) != 0) return false;
      seen |= bit;
      const EntryField &kind = kDictSourceEntryFields[static_cast<std::size_t>(index)];
      od::value value;
      if (field.value().get(value)) return false;
      od::json_type type;
      if (value.type().get(type)) return false;
      if (kind.number != nullptr) {
        if (type != od::json_type::number) return false;
        // The digits as FastRecord takes them, and a number as JSON has it.
        std::string_view token = value.raw_json_token();
        while (!token.empty() && (token.back() == ' ' || token.back() == '\t' ||
                                  token.back() == '\n' || token.back() == '\r')) {
          token.remove_suffix(1);
        }
        const std::optional<std::uint32_t> digits = SourceNumber_FromDigits(token);
        std::uint64_t number = 0;
        if (!digits || value.get_uint64().get(number) || number != *digits) return false;
        entry.*kind.number = *digits;
      } else if (type == od::json_type::null) {
        bool isNull = false;
        if (value.is_null().get(isNull) || !isNull) return false;
        (entry.*kind.text).reset();
      } else {
        std::string_view text;
        if (type != od::json_type::string || value.get_string().get(text)) return false;
        std::optional<std::string> &stored = entry.*kind.text;
        if (stored) {
          stored->assign(text);
        } else {
          stored.emplace(text);
        }
      }
    }
    // What the entry held from before and this line does not give.
    ClearUnseenFields(entry, seen);
    return true;
  }

  simdjson::ondemand::parser parser_;
};
#endif

class JsonLineReader : public SourceLineReader {
 public:
  JsonLineReader(const SourceRecordSink &sink, bool textChecked, bool withoutSimd = false)
      : sink_(sink), textChecked_(textChecked), withoutSimd_(withoutSimd) {}

  Verdict Line(std::string_view line, std::string_view, std::size_t number) override {
    if (IsBlank(line)) return Verdict::kGoOn;
    if (ReadFast(line, number)) return Verdict::kGoOn;
    std::size_t column = 0;
    try {
      const Json object = ParseLine(line, column);
      if (!object.is_object()) throw LineError("expected a JSON object, not " + TypeName(object));
      if (object.contains("headword")) {
        DictSourceRecord record = ReadRecord(object);
        Record(record, number);
      } else if (IsHeader(object)) {
        if (sawHeader_) throw LineError("a second header line");
        if (sawRecord_) throw LineError("the header line must come before the first record");
        ReadHeader(object, result_.source.header);
        result_.locations.header = result_.locations.name = result_.locations.description =
            number;
        sawHeader_ = true;
      } else {
        throw LineError("expected a record with \"headword\" (or a header with \"version\" "
                        "on the first line)");
      }
    } catch (const LineError &e) {
      result_.line = number;
      result_.column = column;
      result_.error = e.what();
      return Verdict::kFailed;
    }
    return Verdict::kGoOn;
  }

  void Finish(std::size_t) override { result_.ok = true; }

 private:
  bool ReadFast(std::string_view line, std::size_t number) {
    // Without the whole-input check, only text that it would pass: RapidJSON
    // does not check UTF-8 unless told, and would end a line at a NUL byte.
    if (!textChecked_ && (line.find('\0') != std::string_view::npos || !Utf8_IsValid(line))) {
      return false;
    }
    fast_.headword.clear();
    fast_.storeTerminator = true;
    const bool escapes = line.find("\\u") != std::string_view::npos;
#ifdef KIVDICT_TOOL_SIMDJSON
    if (!escapes && !withoutSimd_ && line.size() <= kSimdLineLimit) {
      // The line with the reader's padding behind it (simdjson reads up to
      // that far past its end).
      const std::size_t capacity = line.size() + simdjson::SIMDJSON_PADDING;
      if (simdCopy_.size() < capacity) simdCopy_.resize(capacity);
      std::memcpy(simdCopy_.data(), line.data(), line.size());
      std::memset(simdCopy_.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
      std::size_t entries = 0;
      if (simd_.Read(simdCopy_.data(), line.size(), capacity, fast_, entries)) {
        fast_.entries.resize(entries);
        Record(fast_, number);
        return true;
      }
      fast_.headword.clear();
    }
#endif
    FastRecord handler(fast_, escapes);
    // A copy to parse in place: it ends at a NUL, with sixteen more behind
    // it for the wide loads.
    copy_.assign(line);
    copy_.append(16, '\0');
    rapidjson::InsituStringStream stream(copy_.data());
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<kFlags>(stream, handler).IsError() || !handler.done()) return false;
    fast_.entries.resize(handler.entries());
    if (escapes && !TextsAreUtf8(fast_)) return false;
    Record(fast_, number);
    return true;
  }

  void Record(DictSourceRecord &record, std::size_t number) {
    sawRecord_ = true;
    if (sink_) {
      entryLines_.assign(record.entries.size(), number);
      sink_(result_.source.header, record, result_.handedOver++, number, entryLines_);
      return;
    }
    result_.source.records.push_back(record);
    result_.locations.records.push_back(number);
    result_.locations.entries.emplace_back(record.entries.size(), number);
  }

  const SourceRecordSink &sink_;
  bool textChecked_;
  bool withoutSimd_;
  bool sawHeader_ = false;
  bool sawRecord_ = false;
  DictSourceRecord fast_;
  std::string copy_;  // of the line, for RapidJSON
#ifdef KIVDICT_TOOL_SIMDJSON
  SimdRecord simd_;
  std::vector<char> simdCopy_;  // of the line, padded, for simdjson
#endif
  std::vector<std::size_t> entryLines_;
};

}  // namespace

std::unique_ptr<SourceLineReader> SourceJson_LineReader(const SourceRecordSink &sink,
                                                        bool textChecked, bool withoutSimd) {
  return std::make_unique<JsonLineReader>(sink, textChecked, withoutSimd);
}

bool SourceJson_HasSimdReader() {
#ifdef KIVDICT_TOOL_SIMDJSON
  return true;
#else
  return false;
#endif
}

SourceReadResult SourceJson_Read(std::string_view text, const SourceProgress &progress,
                                 const SourceRecordSink &sink) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
  JsonLineReader reader(sink, false);
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // A JSON string holds no raw CR or LF, so every line end ends a record.
    std::size_t next = 0;
    const std::size_t end = SourceText_LineEnd(text, start, next);
    ++lineNumber;
    if (progress && lineNumber % 4096 == 0) progress(lineNumber);
    if (reader.Line(text.substr(start, end - start), text.substr(end, next - end), lineNumber) !=
        SourceLineReader::Verdict::kGoOn) {
      return std::move(reader.result());
    }
    start = next;
  }
  reader.Finish(lineNumber);
  return std::move(reader.result());
}

namespace {

// A text as a JSON string, as the JSON library writes it: UTF-8 as it is,
// '"', '\\' and control characters escaped (\uXXXX in lower case but for
// \b \t \n \f \r); a text that is not UTF-8 goes to the library, which
// replaces its bad bytes with U+FFFD.
void AppendJsonText(std::string &out, std::string_view text, bool checked = false) {
  if (!checked && !Utf8_IsValid(text)) {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Eight bytes a step while none of them is a control byte, '"' or '\\'.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const auto hasZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  std::size_t plain = 0;
  for (; text.size() - plain >= 8; plain += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + plain, 8);
    const bool control = ((x - kOnes * 0x20) & ~x & kHigh) != 0;
    if (control || hasZero(x ^ (kOnes * '"')) || hasZero(x ^ (kOnes * '\\'))) break;
  }
  std::size_t run = 0;  // the start of the bytes not yet copied
  for (std::size_t i = plain; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;  // most bytes
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void AppendNumber(std::string &out, std::uint32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// "\"name\": " of an entry field, behind ", " unless it is the first.
std::string_view Key(std::size_t f, bool first) {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    for (const EntryField &each : kDictSourceEntryFields) {
      list.push_back(", \"" + std::string(each.name) + "\": ");
    }
    return list;
  }();
  const std::string &key = keys[f];
  return first ? std::string_view(key).substr(2) : std::string_view(key);
}

class JsonWriter : public SourceWriter {
 public:
  explicit JsonWriter(Sink sink) : SourceWriter(std::move(sink)) {}

  void Header(const DictSourceHeader &header) override {
    SourceNoteLines lines;
    lines.version = lines.name = lines.description = 1;
    Source_HeaderNotes(header, lines, result_);
    if (header.version == 1) return;
    std::string line;
    for (const HeaderField &field : kHeaderFields) {
      std::string value;
      if (field.number != nullptr) {
        value = std::to_string(header.*field.number);
      } else if (header.*field.text) {
        AppendJsonText(value, *(header.*field.text));
      } else {
        continue;
      }
      line += (line.empty() ? "{\"" : ", \"") + std::string(field.name) + "\": " + value;
    }
    Line(line + "}");
  }

  void Record(const DictSourceRecord &record) override {
    const std::size_t at = nextLine();
    Source_RecordNotes(record, [at](std::size_t) { return at; }, result_, textsChecked_);
    Write(record, kDictSourceEntryFields);
  }

  void Stored(const StoredRecord &record) override {
    const std::size_t at = nextLine();
    Source_StoredRecordNotes(record, [at](std::size_t) { return at; }, result_);
    const bool checked = textsChecked_;
    textsChecked_ = true;
    Write(record, kStoredEntryFields);
    textsChecked_ = checked;
  }

 private:
  // The line of a record of either kind, whose entries' fields are fields.
  template <typename Record, typename Fields>
  void Write(const Record &record, const Fields &fields) {
    std::string &line = line_;
    line.assign("{\"headword\": ");
    AppendJsonText(line, record.headword, textsChecked_);
    line += ", \"entries\": [";
    std::size_t index = 0;
    for (const auto &entry : record.entries) {
      if (index++ > 0) line += ", ";
      line += '{';
      bool first = true;
      for (std::size_t f = 0; f < fields.size(); ++f) {
        const auto &field = fields[f];
        if (field.number != nullptr) {
          if (entry.*(field.number) == 0) continue;
        } else if (!(entry.*(field.text))) {
          continue;
        }
        line += Key(f, first);
        first = false;
        if (field.number != nullptr) {
          AppendNumber(line, entry.*(field.number));
        } else {
          AppendJsonText(line, *(entry.*(field.text)), textsChecked_);
        }
      }
      line += '}';
    }
    line += "]}";
    Line(line);
  }

  std::string line_;  // the line being written, kept for its capacity
};

}  // namespace

std::unique_ptr<SourceWriter> SourceJson_Writer(SourceWriter::Sink sink) {
  return std::make_unique<JsonWriter>(std::move(sink));
}

SourceWriteResult SourceJson_Write(const DictSource &source) {
  return Source_Write(source, SourceFormat::kJsonLines);
}

}  // namespace kivdict::tool
