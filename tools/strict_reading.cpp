// The strict reading of a plaintext piece by piece. A record is judged here
// only when it reads cleanly: every length within its bytes, every text
// ending with its only zero byte and valid UTF-8, its texts within its
// entry's text-area size. Anything else (a fault, or a record that the end
// of the plaintext cuts) goes, with the rest of the plaintext, to
// DictSource_ParseEach, whose verdict is the reading's; so the two readings
// cannot differ in what they say, only in how fast they say nothing.
#include "tools/strict_reading.h"

#include <cstring>

#include "text/text.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

constexpr std::size_t kVersionOffset = format::kMagicSize + format::kReservedSize;
// A record longer than this is tried again only once the bytes held have
// doubled, so that a very long record is not scanned anew for every piece.
constexpr std::size_t kLongRecord = 1 << 20;

std::uint32_t U32At(std::string_view data, std::size_t at) {
  return format::GetU32(reinterpret_cast<const unsigned char *>(data.data() + at));
}

// The rule of kPackableText: 0 when text breaks it, 1 for ASCII, 2 for
// other UTF-8.
int KeepsRule(std::string_view text) {
  if (Utf8_IsAscii(text)) return 1;
  return Utf8_FirstBadByte(text) == std::string_view::npos ? 2 : 0;
}

// The same for a text of an entry, which must hold no zero byte either
// (0 when it does), telling as well, when kCount, whether the host code page
// has every character (*kept) and how many there are.
template <bool kCount>
int KeepsRule(std::string_view text, bool *kept, std::uint32_t *characters) {
  static const std::array<bool, 0x800> kLacking = [] {
    std::array<bool, 0x800> lacking{};
    for (char32_t cp = 0; cp < lacking.size(); ++cp) {
      lacking[cp] = cp != U'?' && HostCodePage_Byte(cp) == '?';
    }
    return lacking;
  }();
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  // Zero where the eight bytes of word are ASCII and none is zero.
  const auto notPlain = [](std::uint64_t word) { return (word | ((word - kOnes) & ~word)) & kHigh; };
  const std::size_t n = text.size();
  // Most texts are ASCII: eight bytes at a time to the end, the last word
  // overlapping the one before it, or padded with ones when the text is short.
  std::size_t i = 0;
  for (std::uint64_t word; n - i >= 8; i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (notPlain(word) != 0) break;
  }
  if (n - i < 8) {
    std::uint64_t word = kOnes;
    if (n >= 8) {
      std::memcpy(&word, text.data() + n - 8, 8);
    } else {
      std::memcpy(&word, text.data(), n);
    }
    if (notPlain(word) == 0) {
      if (kCount) {
        *kept = true;
        *characters = static_cast<std::uint32_t>(n);
      }
      return 1;
    }
  }
  // From the first word that is not plain ASCII on, character by character.
  std::size_t count = i;
  bool ascii = true, lacks = false;
  for (; i < n;) {
    // Eight ASCII bytes without a zero byte at a time.
    std::uint64_t word;
    if (n - i >= 8 && (std::memcpy(&word, text.data() + i, 8), notPlain(word) == 0)) {
      i += 8;
      if (kCount) count += 8;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // One ASCII byte, in the last seven or beside other characters.
      if (lead == 0) return 0;
      ++i;
      if (kCount) {
        ++count;
        lacks = lacks || kLacking[lead];
      }
      continue;
    }
    ascii = false;
    char32_t cp;
    std::size_t length;
    const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (lead >= 0xC2 && lead < 0xE0 && (next & 0xC0) == 0x80) {
      // Two bytes, the shortest form of U+0080 to U+07FF.
      cp = static_cast<char32_t>((lead & 0x1Fu) << 6 | (next & 0x3Fu));
      length = 2;
    } else {
      char32_t decoded = 0;
      length = Utf8_SequenceLength(text, i, &decoded);
      if (length == 0) return 0;
      cp = decoded;
    }
    i += length;
    if (kCount) {
      ++count;
      lacks = lacks || (cp < kLacking.size() ? kLacking[cp]
                                             : HostCodePage_Byte(cp) == '?');
    }
  }
  if (kCount) {
    *kept = !lacks;
    *characters = static_cast<std::uint32_t>(count);
  }
  return ascii ? 1 : 2;
}

}  // namespace

void StoredRecord_Of(const DictSourceRecord &source, StoredRecord &record) {
  record.headword = source.headword;
  record.storeTerminator = source.storeTerminator;
  record.asciiHeadword = false;
  record.entries.resize(source.entries.size());
  for (std::size_t e = 0; e < source.entries.size(); ++e) {
    const DictSourceEntry &from = source.entries[e];
    StoredEntry &to = record.entries[e];
    for (std::size_t f = 0; f < kStoredEntryFields.size(); ++f) {
      const auto &field = kDictSourceEntryFields[f];
      const auto &stored = kStoredEntryFields[f];
      if (field.number != nullptr) {
        to.*stored.number = from.*field.number;
      } else if (const std::optional<std::string> &text = from.*field.text) {
        to.*stored.text = std::string_view(*text);
      } else {
        (to.*stored.text).reset();
      }
    }
    to.textAreaSize = from.textAreaSize;
    to.asciiTexts = to.keptTexts = 0;
  }
}

void StoredRecord_CopyTo(const StoredRecord &record, DictSourceRecord &out) {
  out.headword.assign(record.headword);
  out.storeTerminator = record.storeTerminator;
  out.entries.resize(record.entries.size());
  for (std::size_t e = 0; e < record.entries.size(); ++e) {
    const StoredEntry &from = record.entries[e];
    DictSourceEntry &to = out.entries[e];
    for (std::size_t f = 0; f < kStoredEntryFields.size(); ++f) {
      const auto &field = kDictSourceEntryFields[f];
      const auto &stored = kStoredEntryFields[f];
      if (field.number != nullptr) {
        to.*field.number = from.*stored.number;
      } else if (const std::optional<std::string_view> &text = from.*stored.text) {
        std::optional<std::string> &into = to.*field.text;
        if (into) {
          into->assign(*text);
        } else {
          into.emplace(*text);
        }
      } else {
        (to.*field.text).reset();
      }
    }
    to.textAreaSize = from.textAreaSize;
  }
}

StrictReading::StrictReading(Visit visit, HeaderVisit header, std::size_t skip)
    : visit_(std::move(visit)), header_(std::move(header)), skip_(skip) {}

void StrictReading::Add(std::string_view bytes) {
  seal_.Add(bytes);
  size_ += bytes.size();
  switch (mode_) {
    case Mode::kRest: window_.append(bytes); return;
    case Mode::kHeader:
      window_.append(bytes);
      TryHeader();
      return;
    case Mode::kRecords: break;
  }
  if (window_.empty()) {
    // The records that stand whole in bytes are read where they lie.
    const std::size_t at = ReadRecords(bytes);
    window_.assign(bytes.substr(at));
    windowBase_ += at;
    retryAt_ = window_.size() > kLongRecord ? 2 * window_.size() : 0;
    return;
  }
  // The record held is completed from the front of bytes, a little at a
  // time, so that only it is copied; what follows it is read where it lies.
  while (!bytes.empty()) {
    const std::size_t held = window_.size();
    const std::size_t take = std::min(bytes.size(), std::max<std::size_t>(held, 4096));
    window_.append(bytes.substr(0, take));
    if (window_.size() < retryAt_) {
      bytes.remove_prefix(take);
      continue;
    }
    const std::size_t at = ReadRecords(window_);
    if (mode_ == Mode::kRest) {
      window_.erase(0, at);
      windowBase_ += at;
      window_.append(bytes.substr(take));
      return;
    }
    if (at >= held) {
      // The held record is read; the records behind it are read in bytes.
      bytes.remove_prefix(at - held);
      windowBase_ += at;
      window_.clear();
      const std::size_t read = ReadRecords(bytes);
      window_.assign(bytes.substr(read));
      windowBase_ += read;
      retryAt_ = window_.size() > kLongRecord ? 2 * window_.size() : 0;
      return;
    }
    bytes.remove_prefix(take);
    window_.erase(0, at);
    windowBase_ += at;
    retryAt_ = window_.size() > kLongRecord ? 2 * window_.size() : 0;
  }
}

void StrictReading::TryHeader() {
  const std::string_view data = window_;
  if (data.size() < format::kHeaderV1Size) return;
  const std::uint32_t version = U32At(data, kVersionOffset);
  if (std::memcmp(data.data(), format::kMagic, format::kMagicSize) != 0 ||
      (version != format::kVersion1 && version != format::kVersion2)) {
    mode_ = Mode::kRest;
    return;
  }
  std::size_t end = format::kHeaderV1Size;
  if (version == format::kVersion2) {
    end += 4;  // the number
    for (int text = 0; text < 2; ++text) {
      if (data.size() < end || data.size() - end < 4) return;
      const std::uint32_t length = U32At(data, end);
      end += 4;
      if (data.size() - end < length) return;
      end += length;
    }
  }
  headerBytes_.assign(data.substr(0, end));
  const DictSourceParseResult parsed = DictSource_ParseEach(
      headerBytes_, &kPackableText, [](const DictSourceRecord &, std::size_t) {});
  if (!parsed.ok) {
    mode_ = Mode::kRest;
    return;
  }
  headerRead_ = parsed.source.header;
  headerDone_ = true;
  if (header_ && skip_ == 0) header_(headerRead_);
  mode_ = Mode::kRecords;
  const std::size_t at = end + ReadRecords(data.substr(end));
  window_.erase(0, at);
  windowBase_ = at;
}

std::size_t StrictReading::ReadRecords(std::string_view data) {
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    switch (ScanRecord(data, end)) {
      case Scan::kIncomplete: return at;
      case Scan::kBad: mode_ = Mode::kRest; return at;
      case Scan::kEmpty: break;
      case Scan::kTaken: Take(++records_); break;
    }
    at = end;
  }
}

void StrictReading::Take(std::size_t number) {
  if (number > skip_) visit_(record_, number);
}

StrictReading::Scan StrictReading::ScanRecord(std::string_view data, std::size_t &at) {
  std::size_t p = at;
  const std::size_t size = data.size();
  if (size - p < 4) return Scan::kIncomplete;
  const std::uint32_t length = U32At(data, p);
  p += 4;
  if (size - p < length) return Scan::kIncomplete;
  std::string_view headword = data.substr(p, length);
  p += length;
  if (headword.empty() || headword[0] == '\0') {
    at = p;
    return Scan::kEmpty;
  }
  StoredRecord &record = record_;
  record.storeTerminator = headword.back() == '\0';
  if (record.storeTerminator) headword.remove_suffix(1);
  if (std::memchr(headword.data(), '\0', headword.size()) != nullptr) return Scan::kBad;
  const int headwordRule = KeepsRule(headword);
  if (headwordRule == 0) return Scan::kBad;
  record.asciiHeadword = headwordRule == 1;
  record.headword = headword;
  if (size - p < 4) return Scan::kIncomplete;
  const std::uint32_t count = U32At(data, p);
  p += 4;
  // The whole reading checks the count against the bytes of the file; what
  // is held here may be less.
  if (count > (size - p) / format::kMinEntrySize) return Scan::kIncomplete;
  record.entries.resize(count);
  for (StoredEntry &entry : record.entries) {
    if (size - p < 4) return Scan::kIncomplete;
    const std::uint32_t area = U32At(data, p);
    p += 4;
    std::uint64_t sum = 0;
    std::uint32_t field = 0;
    entry.asciiTexts = entry.keptTexts = 0;
#define KIVDICT_SCAN_NUMBER(name)                   \
  if (size - p < 4) return Scan::kIncomplete;       \
  entry.name = U32At(data, p);                      \
  p += 4;                                           \
  ++field;
#define KIVDICT_SCAN_TEXT(name)                                                     \
  {                                                                                 \
    if (size - p < 4) return Scan::kIncomplete;                                     \
    const std::uint32_t stored = U32At(data, p);                                    \
    p += 4;                                                                         \
    if (stored == 0) {                                                              \
      entry.name.reset();                                                           \
    } else {                                                                        \
      if (size - p < stored) return Scan::kIncomplete;                              \
      const std::string_view text = data.substr(p, stored - 1);                     \
      if (data[p + stored - 1] != '\0') return Scan::kBad;                          \
      bool kept = false;                                                            \
      const int rule = hostCounts_                                                  \
                           ? KeepsRule<true>(text, &kept, &entry.hostSizes[field])  \
                           : KeepsRule<false>(text, &kept, &entry.hostSizes[field]); \
      if (rule == 0) return Scan::kBad;                                             \
      if (rule == 1) entry.asciiTexts |= std::uint32_t{1} << field;                 \
      if (kept) entry.keptTexts |= std::uint32_t{1} << field;                       \
      entry.name = text;                                                            \
      p += stored;                                                                  \
      sum += stored;                                                                \
    }                                                                               \
    ++field;                                                                        \
  }
    KIVDICT_DICT_ENTRY_FIELDS(KIVDICT_SCAN_NUMBER, KIVDICT_SCAN_TEXT)
#undef KIVDICT_SCAN_NUMBER
#undef KIVDICT_SCAN_TEXT
    if (sum > area) return Scan::kBad;
    if (sum != area) {
      entry.textAreaSize = area;
    } else {
      entry.textAreaSize.reset();
    }
  }
  at = p;
  return Scan::kTaken;
}

ContentsCheck StrictReading::Finish() {
  ContentsCheck check;
  check.seal = seal_.Result();
  if (mode_ == Mode::kRecords && window_.empty()) {
    check.parsed.ok = true;
    check.parsed.source.header = headerRead_;
    return check;
  }
  // What is left, behind the header when that was read: records that the
  // end cuts, or a fault and what follows it.
  std::uint64_t delta = 0;
  const std::size_t before = headerDone_ ? records_ : 0;
  if (headerDone_) {
    window_.insert(0, headerBytes_);
    delta = windowBase_ - headerBytes_.size();
  }
  DictSourceParseResult parsed = DictSource_ParseEach(
      window_, &kPackableText,
      [&](const DictSourceRecord &record, std::size_t number) {
        records_ = before + number;
        if (records_ <= skip_) return;
        StoredRecord_Of(record, record_);
        visit_(record_, records_);
      },
      [&](const DictSourceHeader &header) {
        if (!headerDone_ && header_ && skip_ == 0) header_(header);
      });
  std::string().swap(window_);
  if (!parsed.ok) {
    parsed.errorOffset += static_cast<std::size_t>(delta);
    if (parsed.errorRecord != 0) parsed.errorRecord += before;
  }
  if (headerDone_) parsed.source.header = headerRead_;
  check.parsed = std::move(parsed);
  return check;
}

}  // namespace kivdict::tool
