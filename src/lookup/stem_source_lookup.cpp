// SQLDictDB_GetAllDEStemSourceEntries: the stem source lookup.
//
// Two passes fill the host's array. The handle pass walks the host's chain
// with the UTF-8 form of the word and stops at the first dictionary that has
// the headword, converting the texts it copies back to the host code page;
// the system dictionary pass then searches once with the word itself (in its
// headword hash while it has one, else in its tree) and copies the texts as
// they are. Each entry fills one StemSourceRecord, field by field as the
// record table (lookup/record_fields.h) says: texts cut to their fields,
// some escaped within them, numbers whole or cut to 16 bits. The gaps and
// spare are never written. The handle pass copies a host's texts through the
// C library, which reads no byte behind a text's terminator; the system pass
// reads its own texts sixteen bytes or a word at a time, which their blocks
// allow (FillSystemRecord).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "lookup/stem_source_lookup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/allocator.h"
#include "common/prefetch.h"
#include "index/index.h"
#include "index/system_dictionary.h"
#include "lookup/record_fields.h"
#include "text/text.h"

namespace kivdict {
namespace {

// Storage shaped like a HeadwordRecord: a word that is never read, then the
// text searched for. Ordinary words fit on the stack; a longer one goes to
// the heap, so that no word from the host can exhaust the stack.
class LookupKey {
 public:
  LookupKey() = default;
  ~LookupKey() { Mem_Free(heap_); }
  LookupKey(const LookupKey &) = delete;
  LookupKey &operator=(const LookupKey &) = delete;

  // Room for a text of up to textLength bytes and its terminator; false when
  // the heap block cannot be allocated.
  bool Reserve(std::size_t textLength) {
    if (textLength > SIZE_MAX - kTextOffset - 1) return false;
    const std::size_t size = kTextOffset + textLength + 1;
    if (size <= sizeof stack_) return true;
    heap_ = static_cast<unsigned char *>(Mem_Malloc(size));
    if (heap_ == nullptr) return false;
    block_ = heap_;
    return true;
  }

  // REQUIRES: length is at most what Reserve was given.
  void SetText(const char *text, std::size_t length) {
    std::memcpy(block_ + kTextOffset, text, length + 1);
  }

  const HeadwordRecord *record() const { return reinterpret_cast<const HeadwordRecord *>(block_); }

 private:
  static constexpr std::size_t kTextOffset = offsetof(HeadwordRecord, headword);
  // Holds the UTF-8 form of any word of up to about 80 characters of the
  // code page, and of any ASCII word of up to about 240.
  static constexpr std::size_t kStackBytes = 256;

  // Not zeroed: a key holds what SetText wrote, and its entries word is
  // never read.
  alignas(HeadwordRecord) unsigned char stack_[kStackBytes];
  unsigned char *heap_ = nullptr;
  unsigned char *block_ = stack_;
};

// Copies a present text into its field: at most S - 2 bytes, up to the
// source's terminator, then zeros up to the field's last byte. An absent
// text only clears the first byte. Returns the length copied, or -1 for an
// absent text. No more than S - 2 bytes of the source are read, so a source
// without a terminator cannot be read past that. (The C library's memchr,
// memcpy and memset beat a loop of our own here, calls and all.)
template <std::size_t S>
std::ptrdiff_t CopyText(char (&field)[S], const char *source) {
  static_assert(S >= 2);
  if (source == nullptr) {
    field[0] = '\0';
    return -1;
  }
  const void *end = std::memchr(source, '\0', S - 2);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char *>(end) - source) : S - 2;
  std::memcpy(field, source, length);
  std::memset(field + length, 0, S - length);
  return static_cast<std::ptrdiff_t>(length);
}

// CopyText of a present text whose length is known: no search for its end.
template <std::size_t S>
void CopyKnownText(char (&field)[S], const char *source, std::size_t length) {
  static_assert(S >= 2);
  if (length > S - 2) length = S - 2;
  std::memcpy(field, source, length);
  std::memset(field + length, 0, S - length);
}

// The escape only where an apostrophe stands, with its work buffer on the
// stack. A result that would not fit leaves the copied text as it is.
template <std::size_t S>
void CopyAndEscape(char (&field)[S], const char *source) {
  static_assert(S <= kSmallEscapeCapacity);
  const std::ptrdiff_t length = CopyText(field, source);
  if (length > 0 && std::memchr(field, '\'', static_cast<std::size_t>(length)) != nullptr) {
    DictText_EscapeBarQuotesSmall(field, S);
  }
}

// One record from one entry, field by field as KIVDICT_RECORD_FIELDS lists
// them (unrolled: the lookup fills every record this way). headwordLength is
// the length of found's headword when the caller knows it, else kUnknown.
constexpr std::size_t kUnknown = SIZE_MAX;
void FillRecord(StemSourceRecord &record, const HeadwordRecord &found,
                const StemSourceEntry &entry, std::size_t headwordLength) {
#define KIVDICT_FILL_NUMBER(name) record.name = entry.name;
#define KIVDICT_FILL_SHORT(name) record.name = static_cast<std::uint16_t>(entry.name);
#define KIVDICT_FILL_HEADWORD(name)                      \
  if (headwordLength != kUnknown) {                      \
    CopyKnownText(record.name, found.name, headwordLength); \
  } else {                                               \
    CopyText(record.name, found.name);                   \
  }
#define KIVDICT_FILL_TEXT(name) CopyText(record.name, entry.name);
#define KIVDICT_FILL_ESCAPED(name) CopyAndEscape(record.name, entry.name);
#define KIVDICT_FILL_ZERO(name) record.name = 0;
  KIVDICT_RECORD_FIELDS(KIVDICT_FILL_NUMBER, KIVDICT_FILL_SHORT, KIVDICT_FILL_HEADWORD,
                        KIVDICT_FILL_TEXT, KIVDICT_FILL_ESCAPED, KIVDICT_FILL_ZERO)
#undef KIVDICT_FILL_NUMBER
#undef KIVDICT_FILL_SHORT
#undef KIVDICT_FILL_HEADWORD
#undef KIVDICT_FILL_TEXT
#undef KIVDICT_FILL_ESCAPED
#undef KIVDICT_FILL_ZERO
}

// The system dictionary's records are filled by machine words rather than
// through the C library: its texts lie in the entry's own block (see
// SystemDictionary), so that a text can be read a word at a time up to its
// terminator without a search for its end. Where the byte order is not known
// to be little-endian the texts take the way of FillRecord.
#if defined(_WIN32) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define KIVDICT_FILL_BY_WORDS 1
#else
#define KIVDICT_FILL_BY_WORDS 0
#endif

#if KIVDICT_FILL_BY_WORDS
namespace by_words {

// The widest unsigned integer that the machine handles in one register.
using Word = std::conditional_t<(sizeof(void *) >= 8), std::uint64_t, std::uint32_t>;
constexpr std::size_t kWord = sizeof(Word);
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x01 in every byte
constexpr Word kHighs = kOnes * 0x80;
constexpr Word kQuotes = kOnes * static_cast<unsigned char>('\'');
// How many bytes from a text's terminator on are known to be readable: an
// entry's texts end within the entry's text area, which has four zero bytes
// behind it (five from the terminator on); a headword may end on the first
// of the four zero bytes behind it.
constexpr std::size_t kEntryTextBehind = 5;
constexpr std::size_t kHeadwordBehind = 4;

// Zeros the S bytes of field by a fixed sequence of stores, written out
// rather than looped: a loop of them, like a memset of this size, becomes a
// string instruction, which takes longer to start than the stores take.
#if defined(__SSE2__)
template <std::size_t S, std::size_t... I>
inline void ZeroBlocks(char *field, std::index_sequence<I...>) {
  const __m128i zero = _mm_setzero_si128();
  (_mm_storeu_si128(reinterpret_cast<__m128i *>(field + 16 * I), zero), ...);
  if (S % 16 != 0) _mm_storeu_si128(reinterpret_cast<__m128i *>(field + S - 16), zero);
}
template <std::size_t S>
inline void Zero(char (&field)[S]) {
  static_assert(S >= 16);
  ZeroBlocks<S>(field, std::make_index_sequence<S / 16>{});
}
#else
// Without those stores the C library's memset, its size hidden from the
// compiler, which would otherwise make a string instruction of it.
template <std::size_t S>
inline void Zero(char (&field)[S]) {
  std::size_t size = S;
#if defined(__GNUC__)
  __asm__("" : "+r"(size));
#endif
  std::memset(field, 0, size);
}
#endif

inline Word Load(const char *at) {
  Word w;
  std::memcpy(&w, at, kWord);
  return w;
}
inline void Store(char *at, Word w) { std::memcpy(at, &w, kWord); }

// The high bit of every zero byte of w below its first zero byte, that one
// included: the lowest bit set marks the first zero byte, and no bit is set
// below it (above it bits may be set for bytes that are not zero).
inline Word ZeroBytes(Word w) { return (w - kOnes) & ~w & kHighs; }

// The bytes of w below the one that zeros marks first (all of them when
// zeros is 0).
inline Word BytesBelow(Word zeros) { return ((zeros & (Word{0} - zeros)) >> 7) - 1; }

// Fills a text field of S bytes from a present text as CopyText does: the
// text's first bytes up to its terminator or to S - 2 bytes, then zeros to
// the field's end. Returns whether an apostrophe is among the bytes copied
// (only when FindQuote, else false). The text is read a word at a time, and
// never beyond what is known to be readable: REQUIRES the bytes from kWord
// before text up to Behind bytes from its terminator on, and the first
// readable bytes from text, to be readable.
template <std::size_t S, bool FindQuote, std::size_t Behind>
bool FillText(char (&field)[S], const char *text, std::size_t readable) {
  static_assert(S >= 2 + kWord);
  constexpr std::size_t kRoom = S - 2;
  Zero(field);
  Word quotes = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they are readable and within the room.
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i quote = _mm_set1_epi8('\'');
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    unsigned quoteBits = 0;
    while (at + 16 <= kRoom && at + 16 <= readable) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
      const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
      if (FindQuote) {
        quoteBits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) &
                     ((zeros & (0u - zeros)) - 1u);
      }
      if (zeros == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(field + at), v);
        at += 16;
        continue;
      }
      const __m128i keep =
          _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(__builtin_ctz(zeros))));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(field + at), _mm_and_si128(v, keep));
      return quoteBits != 0;
    }
    quotes = quoteBits;
  }
#endif
  while (at + kWord <= kRoom) {
    Word w;
    Word keep;
    std::size_t step = kWord;
    if (kWord <= Behind || at + kWord <= readable) {
      w = Load(text + at);
      keep = ~Word{0};
    } else {
      // The text has no terminator before at: only the Behind bytes from
      // here are known to be readable. The word that ends there, its bytes
      // moved down, the rest made not zero.
      constexpr unsigned kShift = kWord > Behind ? 8 * (kWord - Behind) : 0;
      constexpr Word kLow = ~Word{0} >> kShift;
      w = (Load(text + at + Behind - kWord) >> kShift) | ~kLow;
      keep = kLow;
      step = Behind;
    }
    const Word zeros = ZeroBytes(w);
    keep &= BytesBelow(zeros);
    Store(field + at, w & keep);
    if (FindQuote) quotes |= ZeroBytes(w ^ kQuotes) & keep;
    if (zeros != 0) return quotes != 0;
    at += step;
  }
  // Fewer than a word's bytes left before the field's room ends.
  for (; at < kRoom && text[at] != '\0'; ++at) {
    field[at] = text[at];
    if (FindQuote && text[at] == '\'') quotes = 1;
  }
  return quotes != 0;
}

// One text field of a system record: an absent text clears the first byte
// only; a present one is filled, and escaped when Escaped and it holds an
// apostrophe.
template <std::size_t S, bool Escaped>
void FillSystemText(char (&field)[S], const char *text, std::uintptr_t last) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  // Every text of the entry up to the last one in its block lies before
  // that one's terminator and the four zero bytes behind it.
  const std::size_t readable =
      last - reinterpret_cast<std::uintptr_t>(text) + kEntryTextBehind;
  if (FillText<S, Escaped, kEntryTextBehind>(field, text, readable) && Escaped) {
    DictText_EscapeBarQuotesSmall(field, S);
  }
}

}  // namespace by_words
#endif

// FillRecord for an entry of the system dictionary, whose texts lie in the
// entry's own text area, each ending there, with four zero bytes behind the
// area, and whose headword of headwordLength bytes has four behind it: the
// records are those of FillRecord.
void FillSystemRecord(StemSourceRecord &record, const HeadwordRecord &found,
                      const StemSourceEntry &entry, std::size_t headwordLength) {
#if KIVDICT_FILL_BY_WORDS
  // The text that lies last in the area (text10 too, which no record
  // carries).
  std::uintptr_t last = 0;
  for (const char *text : {entry.text1, entry.text3, entry.text4, entry.text5, entry.text6,
                           entry.text7, entry.text8, entry.text10, entry.text14}) {
    last = std::max(last, reinterpret_cast<std::uintptr_t>(text));
  }
#define KIVDICT_FILL_NUMBER(name) record.name = entry.name;
#define KIVDICT_FILL_SHORT(name) record.name = static_cast<std::uint16_t>(entry.name);
#define KIVDICT_FILL_HEADWORD(name) \
  by_words::FillText<sizeof record.name, false, by_words::kHeadwordBehind>( \
      record.name, found.name, headwordLength + by_words::kHeadwordBehind);
#define KIVDICT_FILL_TEXT(name) \
  by_words::FillSystemText<sizeof record.name, false>(record.name, entry.name, last);
#define KIVDICT_FILL_ESCAPED(name) \
  by_words::FillSystemText<sizeof record.name, true>(record.name, entry.name, last);
#define KIVDICT_FILL_ZERO(name) record.name = 0;
  KIVDICT_RECORD_FIELDS(KIVDICT_FILL_NUMBER, KIVDICT_FILL_SHORT, KIVDICT_FILL_HEADWORD,
                        KIVDICT_FILL_TEXT, KIVDICT_FILL_ESCAPED, KIVDICT_FILL_ZERO)
#undef KIVDICT_FILL_NUMBER
#undef KIVDICT_FILL_SHORT
#undef KIVDICT_FILL_HEADWORD
#undef KIVDICT_FILL_TEXT
#undef KIVDICT_FILL_ESCAPED
#undef KIVDICT_FILL_ZERO
#else
  FillRecord(record, found, entry, headwordLength);
#endif
}

// Texts of the host's dictionaries are UTF-8; a failed conversion leaves the
// field as DictText_FromUtf8 leaves a malformed text.
void ConvertRecord(StemSourceRecord &record) {
#define KIVDICT_CONVERT_TEXT(name) record.name,
#define KIVDICT_CONVERT_NOTHING(name)
  char *const fields[] = {KIVDICT_RECORD_FIELDS(KIVDICT_CONVERT_NOTHING, KIVDICT_CONVERT_NOTHING,
                                                KIVDICT_CONVERT_TEXT, KIVDICT_CONVERT_TEXT,
                                                KIVDICT_CONVERT_TEXT, KIVDICT_CONVERT_NOTHING)};
#undef KIVDICT_CONVERT_TEXT
#undef KIVDICT_CONVERT_NOTHING
  for (char *field : fields) DictText_FromUtf8(field);
}

// An entry's fixed part and the first lines of its texts.
void PrefetchEntry(const StemSourceEntry *entry) {
  if (entry != nullptr) PrefetchBlock(entry);
}

// The host's array and how much of it is filled.
struct Output {
  StemSourceRecord *records;
  std::uint32_t capacity;
  std::uint32_t filled;
};

// Fills one record per entry of found. False when the array is full: filled
// then counts the record that did not fit.
bool EmitEntries(const HeadwordRecord &found, bool convert, Output &out,
                 std::size_t headwordLength = kUnknown) {
  PrefetchEntry(found.entries);
  for (const StemSourceEntry *entry = found.entries; entry != nullptr; entry = entry->next) {
    PrefetchEntry(entry->next);
    if (out.filled >= out.capacity) {
      ++out.filled;
      return false;
    }
    StemSourceRecord &record = out.records[out.filled];
    if (convert) {
      FillRecord(record, found, *entry, headwordLength);
      ConvertRecord(record);
    } else {
      FillSystemRecord(record, found, *entry, headwordLength);
    }
    ++out.filled;
  }
  return true;
}

}  // namespace

KivDictStatus StemSourceLookup_GetAll(const SystemDictionary &system, const char *word,
                                      const DictHandle *handle, StemSourceRecord *records,
                                      std::uint32_t *count) {
  if (word == nullptr || count == nullptr) return KIVDICT_E_ARGUMENT;
  if (handle == nullptr) return KIVDICT_E_NO_HANDLE;

  // The key holds the UTF-8 form for the handle pass; a chain without a
  // tree (the usual zero-filled handle) searches nothing there, and the word
  // is neither converted nor copied.
  bool chainHasTree = false;
  for (const DictHandle *h = handle; h != nullptr && !chainHasTree; h = h->next) {
    chainHasTree = h->tree != nullptr;
  }
  LookupKey key;
  if (chainHasTree) {
    char *utf8 = DictText_ToUtf8(word);
    if (utf8 == nullptr) return KIVDICT_E_ARGUMENT;
    const std::size_t utf8Length = std::strlen(utf8);
    const bool reserved = key.Reserve(utf8Length);
    if (reserved) key.SetText(utf8, utf8Length);
    Mem_Free(utf8);
    if (!reserved) return KIVDICT_E_ARGUMENT;
  }

  Output out{records, *count, 0};
  for (const DictHandle *h = chainHasTree ? handle : nullptr; h != nullptr; h = h->next) {
    const auto *found = static_cast<const HeadwordRecord *>(DictTree_Find(h->tree, key.record()));
    if (found == nullptr) continue;
    if (!EmitEntries(*found, /*convert=*/true, out)) {
      *count = out.filled;
      return KIVDICT_E_ARGUMENT;
    }
    break;  // also when the headword has no entries
  }

  if (system.handle() != nullptr) {
    // The headword found is the word itself, so its length is the word's.
    const std::size_t length = std::strlen(word);
    const HeadwordRecord *found = system.Find(word, length);
    if (found != nullptr && !EmitEntries(*found, /*convert=*/false, out, length)) {
      *count = out.filled;
      return KIVDICT_E_ARGUMENT;
    }
  }

  *count = out.filled;
  return KIVDICT_OK;
}

}  // namespace kivdict
