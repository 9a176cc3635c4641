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
// spare are never written.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lookup/stem_source_lookup.h"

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

  alignas(HeadwordRecord) unsigned char stack_[kStackBytes] = {};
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
    FillRecord(record, found, *entry, headwordLength);
    if (convert) ConvertRecord(record);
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
