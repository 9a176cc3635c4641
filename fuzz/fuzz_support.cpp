// The checks and references shared by the fuzz harnesses; see fuzz_support.h.
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "api/sys_dict.h"
#include "dictfile/dict_file_loader.h"
#include "index/index.h"
#include "text/text.h"

namespace kivdict::fuzz {

// Holds the machinery with which a harness loads fuzzed dictionary bytes and compares the
// library's state with a separately computed expectation. LoadBytes puts bytes into a scratch file
// and hands its path to the loader; CheckSystemDictionary then walks the resulting tree and copies
// it into a ModelIndex. CheckAgainstStrictParse compares that view with one built from the
// project's own parser. The lookup check predicts each output record byte for byte through
// ReferenceRecord. Views made from a tree keep pointers to its records, so they must be used
// before the tree changes or is freed. A failed check ends in Fail, which aborts the process.
void Fail(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

// ---- input --------------------------------------------------------------

std::uint8_t FuzzInput::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

std::uint16_t FuzzInput::Uint16() {
  // Read in a statement of its own because the operands of | have no fixed evaluation order. The
  // first byte is the low one: 0x34, 0x12 gives 0x1234.
  const std::uint16_t low = Byte();
  return static_cast<std::uint16_t>(low | (Byte() << 8));
}

std::uint32_t FuzzInput::Uint32() {
  const std::uint32_t low = Uint16();
  return low | (static_cast<std::uint32_t>(Uint16()) << 16);
}

std::string FuzzInput::Bytes(std::size_t maxLength) {
  // Keeps the modulo below from dividing by zero; no input is consumed in this case.
  if (maxLength == 0) return {};
  // std::min takes size_ by reference, so it sees the size left after Uint16 took its two bytes.
  // With 10 bytes left, a stored length of 300 and maxLength 256, 300 % 256 = 44 is cut to the 8
  // remaining.
  const std::size_t wanted = std::min<std::size_t>(Uint16() % maxLength, size_);
  std::string bytes(reinterpret_cast<const char *>(data_), wanted);
  data_ += wanted;
  size_ -= wanted;
  return bytes;
}

std::string FuzzInput::Rest() {
  std::string bytes(reinterpret_cast<const char *>(data_), size_);
  data_ += size_;
  size_ = 0;
  return bytes;
}

// ---- scratch file -------------------------------------------------------

ScratchFile::ScratchFile() {
#if defined(__linux__)
  // The descriptor stays open for the object's lifetime: the path names it, and the memory file
  // has no other name.
  fd_ = memfd_create("kivdict-fuzz", 0);
  FUZZ_CHECK(fd_ >= 0);
  path_ = "/proc/self/fd/" + std::to_string(fd_);
#else
  std::random_device rd;
  path_ = (std::filesystem::temp_directory_path() /
           ("kivdict-fuzz-" + std::to_string(rd()) + std::to_string(rd()) + ".kdd"))
              .string();
#endif
}

ScratchFile::~ScratchFile() {
#if defined(__linux__)
  close(fd_);
#else
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing, for example when nothing was ever
  // written and the file does not exist.
  std::filesystem::remove(path_, ec);
#endif
}

void ScratchFile::Write(std::string_view bytes) {
#if defined(__linux__)
  // Without the truncation a short input would keep the tail of a longer one written before it.
  FUZZ_CHECK(ftruncate(fd_, 0) == 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may store only part of the bytes, so the loop resumes at the offset reached. An empty
    // input skips the loop and leaves an empty file.
    const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(done));
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
#else
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
#endif
}

std::int32_t LoadBytes(ScratchFile &file, std::string_view bytes) {
  file.Write(bytes);
  return DictFile_Load(SysDict_Instance(), file.path());
}

// ---- index checks -------------------------------------------------------

namespace {

// The slot order of EntryView, for an entry of the index (StemSourceEntry)
// and one of a source (DictSourceEntry) alike: a view holding the entry's
// numbers and no texts yet, and the addresses of its nine texts.
template <typename Entry>
EntryView ViewWithNumbers(const Entry &e) {
  return EntryView{{e.num0, e.num2, e.num9, e.num11, e.num12, e.num13}, {}};
}

template <typename Entry>
auto TextsOf(const Entry &e) {
  // The order must match EntryView::texts, where index 7 is text10 and index 8 is text14. The
  // array holds addresses into the entry, which must outlive it.
  return std::array{&e.text1, &e.text3, &e.text4, &e.text5,  &e.text6,
                    &e.text7, &e.text8, &e.text10, &e.text14};
}

// Bounds the list walk in WalkNode, so that a list linked into a cycle aborts instead of running
// until memory is gone.
constexpr std::size_t kMaxEntriesPerRecord = std::size_t{1} << 24;

EntryView ViewEntry(const StemSourceEntry &entry) {
  EntryView view = ViewWithNumbers(entry);
  const auto texts = TextsOf(entry);
  const char *previous = nullptr;
  for (int i = 0; i < 9; ++i) {
    const char *text = *texts[i];
    if (text == nullptr) continue;
    // Into the entry's own text area, in slot order, each taking at least
    // its one stored byte.
    FUZZ_CHECK(text >= entry.textArea);
    // Strictly greater: two slots sharing one address fail. Absent texts were skipped above and
    // leave previous at the last one present.
    FUZZ_CHECK(previous == nullptr || text > previous);
    previous = text;
    view.texts[i] = std::string(text);  // the read must end inside the block
  }
  return view;
}

struct TreeWalk {
  ModelIndex view;
  std::uint64_t nodes = 0;
};

// Checks the subtree and returns its height, 0 for none. low and high are exclusive bounds
// inherited from the ancestors, null where there is none; comparing with the parent alone would
// miss a record that is misplaced relative to a node further up.
int WalkNode(const DictTreeNode *node, const HeadwordRecord *low, const HeadwordRecord *high,
             TreeWalk &walk, int depth) {
  if (node == nullptr) return 0;
  // Also ends the recursion if damaged links form a cycle.
  FUZZ_CHECK(depth < 64);  // far beyond the AVL bound of any tree in memory
  ++walk.nodes;
  const auto *record = static_cast<const HeadwordRecord *>(node->item);
  FUZZ_CHECK(record != nullptr);
  if (low != nullptr) FUZZ_CHECK(HeadwordRecord_Compare(low, record) < 0);
  if (high != nullptr) FUZZ_CHECK(HeadwordRecord_Compare(record, high) < 0);
  const int leftHeight = WalkNode(node->left, low, record, walk, depth + 1);
  const int rightHeight = WalkNode(node->right, record, high, walk, depth + 1);
  FUZZ_CHECK((node->balance & ~KIVDICT_BALANCE_MASK) == 0);
  const std::uint32_t bits = node->balance & KIVDICT_BALANCE_MASK;
  // Must come before the mapping below, which takes any value other than right or left for
  // balanced.
  FUZZ_CHECK(bits != 2);
  const int balance = bits == KIVDICT_BALANCE_RIGHT ? 1 : bits == KIVDICT_BALANCE_LEFT ? -1 : 0;
  // Heights of 2 on the left and 3 on the right require the right mark. A difference of 2 or more
  // always fails, since balance is only -1, 0 or 1.
  FUZZ_CHECK(balance == rightHeight - leftHeight);

  ModelRecord modelRecord;
  modelRecord.record = record;
  std::size_t count = 0;
  for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) {
    FUZZ_CHECK(++count <= kMaxEntriesPerRecord);
    modelRecord.entries.push_back(ViewEntry(*e));
  }
  // Keys are texts up to the first zero. Should two records the comparison keeps apart have the
  // same text, emplace would drop the second one unnoticed without the check.
  const bool inserted = walk.view.emplace(std::string(record->headword), std::move(modelRecord)).second;
  FUZZ_CHECK(inserted);
  return 1 + std::max(leftHeight, rightHeight);
}

}  // namespace

ModelIndex CheckTree(const DictTree *tree) {
  TreeWalk walk;
  if (tree == nullptr) return walk.view;
  FUZZ_CHECK(tree->compare != nullptr && tree->freeItem != nullptr);
  WalkNode(tree->root, nullptr, nullptr, walk, 0);
  // An empty tree has to have a count of 0 as well, as the walk then visits no node.
  FUZZ_CHECK(walk.nodes == tree->count);
  return walk.view;
}

ModelIndex CheckSystemDictionary() {
  const DictHandle *system = SysDict_Instance().handle();
  if (system == nullptr) return {};
  FUZZ_CHECK(system->next == nullptr);
  FUZZ_CHECK(system->tree != nullptr);
  // WalkNode calls HeadwordRecord_Compare directly, so its order check means something only if the
  // tree was built with the same function.
  FUZZ_CHECK(system->tree->compare == HeadwordRecord_Compare);
  FUZZ_CHECK(system->tree->maxCount == 0);
  return CheckTree(system->tree);
}

// ---- expectations -------------------------------------------------------

namespace {

// The converted form of stored text bytes, up to its first zero, as the
// loader keeps it (it places four zero bytes behind the stored bytes).
std::string Converted(std::string stored) {
  stored.append(4, '\0');
  // The result is ignored on purpose of the comparison: a text whose conversion fails is still
  // kept, in the partly converted state the reference leaves behind.
  ReferenceFromUtf8(stored.data());
  return std::string(stored.c_str());
}

std::optional<std::string> ConvertedText(const std::optional<std::string> &text) {
  if (!text) return std::nullopt;
  return Converted(*text + '\0');
}

}  // namespace

ModelIndex ExpectedIndex(const DictSource &source, int times) {
  ModelIndex view;
  for (int t = 0; t < times; ++t) {
    for (const DictSourceRecord &record : source.records) {
      std::string stored = record.headword;
      if (record.storeTerminator) stored.push_back('\0');
      // A headword that starts with a zero byte is dropped together with its entries, whether or
      // not a terminator is stored.
      if (stored.empty() || stored[0] == '\0') continue;
      // Finds or creates the record, so equal converted headwords share one list in file order:
      // "Haus" with two entries and later "Haus" with one give three, and six after two loads. A
      // record without entries still gets its key.
      ModelRecord &target = view[Converted(stored)];
      for (const DictSourceEntry &e : record.entries) {
        EntryView entry = ViewWithNumbers(e);
        const auto texts = TextsOf(e);
        for (int i = 0; i < 9; ++i) entry.texts[i] = ConvertedText(*texts[i]);
        target.entries.push_back(std::move(entry));
      }
    }
  }
  return view;
}

ResourceView ExpectedResources(const DictSource &source, int times) {
  ResourceView view;
  if (source.header.version != 2) return view;
  std::optional<std::string> name;
  std::optional<std::string> description;
  auto merge = [](std::optional<std::string> &held, const std::optional<std::string> &stored,
                  const char *separator) {
    const std::optional<std::string> file = ConvertedText(stored);
    // Unset differs from empty: an empty first name replaces the default "(undefined)", while an
    // absent one leaves it. Later texts are appended only if not empty, so "A" loaded twice gives
    // "A + A".
    if (!held) {
      held = file;
    } else if (file && !file->empty()) {
      *held += separator + *file;
    }
  };
  for (int t = 0; t < times; ++t) {
    view.number = std::max(view.number, source.header.number);
    merge(name, source.header.name, " + ");
    merge(description, source.header.description, " - ");
  }
  if (name) view.name = *name;
  if (description) view.description = *description;
  return view;
}

ResourceView CurrentResources() {
  ResourceView view;
  const char *name = nullptr;
  const char *description = nullptr;
  FUZZ_CHECK(DictDB_GetResInfo(&view.number, &name, &description) == KIVDICT_OK);
  FUZZ_CHECK(name != nullptr && description != nullptr);
  view.name = name;
  view.description = description;
  return view;
}

bool SameContent(const ModelIndex &a, const ModelIndex &b) {
  // The four-iterator form also compares the lengths; both maps are sorted by headword, so pairing
  // them by position is enough.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
    return x.first == y.first && x.second.entries == y.second.entries;
  });
}

bool HeaderPasses(std::string_view plaintext) {
  std::size_t position = 0;
  auto u32 = [&](std::uint32_t *value) {
    if (plaintext.size() - position < 4) return false;
    *value = 0;
    for (int i = 3; i >= 0; --i) {
      *value = (*value << 8) | static_cast<unsigned char>(plaintext[position + i]);
    }
    position += 4;
    return true;
  };
  auto skip = [&](std::uint32_t length) {
    // Subtracting cannot wrap because position never exceeds the size, whereas adding a length
    // near 0xFFFFFFFF to position could where size_t has 32 bits.
    if (plaintext.size() - position < length) return false;
    position += length;
    return true;
  };
  // 27 is the version's offset 23 plus its four bytes, so the read of the version below cannot
  // fail.
  if (plaintext.size() < 27) return false;
  if (plaintext.substr(0, 5) != std::string_view("Ddbd\0", 5)) return false;
  position = 23;
  std::uint32_t version = 0;
  u32(&version);
  if (version == 1) return true;
  if (version != 2) return false;
  // A version-2 header that the file cannot supply whole fails.
  std::uint32_t value = 0;
  // The first value is only stepped over; the next two are lengths, each followed by that many
  // bytes. With both lengths 0 the shortest passing version-2 header has 27 + 12 = 39 bytes.
  return u32(&value) && u32(&value) && skip(value) && u32(&value) && skip(value);
}

void CheckAgainstStrictParse(const ModelIndex &view, const ResourceView &resources,
                             std::string_view plaintext, int times) {
  const DictSourceParseResult parsed = DictSource_Parse(plaintext);
  if (parsed.ok) {
    FUZZ_CHECK(SameContent(view, ExpectedIndex(parsed.source, times)));
    FUZZ_CHECK(resources == ExpectedResources(parsed.source, times));
    return;
  }
  for (const auto &[headword, expected] : ExpectedIndex(parsed.source, 1)) {
    const auto found = view.find(headword);
    FUZZ_CHECK(found != view.end());
    const std::vector<EntryView> &entries = found->second.entries;
    // Must precede std::equal, which reads as many elements from entries as expected has. Further
    // entries may follow, since only the front of the list is fixed here.
    FUZZ_CHECK(entries.size() >= expected.entries.size());
    FUZZ_CHECK(std::equal(expected.entries.begin(), expected.entries.end(), entries.begin()));
  }
  if (!parsed.source.records.empty()) {
    FUZZ_CHECK(resources == ExpectedResources(parsed.source, times));
  }
}

// ---- lookup references --------------------------------------------------

namespace {

void ReferenceField(char *field, std::size_t size, const char *source, bool escape) {
  if (source == nullptr) {
    // Only the first byte is written; the rest of the field keeps its earlier content, which the
    // byte comparison of whole records relies on.
    field[0] = '\0';
    return;
  }
  // At most size - 2 characters are copied, so a 10-byte field takes 8 and ends in at least two
  // zeros.
  std::size_t length = 0;
  while (length < size - 2 && source[length] != '\0') ++length;
  std::memcpy(field, source, length);
  std::memset(field + length, 0, size - length);
  if (!escape) return;
  const std::string escaped = ReferenceEscape(std::string_view(field, length));
  // An escaped text that does not fit with its zero leaves the plain one standing. In a 10-byte
  // field, 8 characters with one triple grow to 9 and fit exactly; with two triples they grow to
  // 10 and stay unescaped.
  if (escaped.size() + 1 <= size) std::memcpy(field, escaped.c_str(), escaped.size() + 1);
}

template <std::size_t S>
void Field(char (&field)[S], const char *source, bool escape = false) {
  ReferenceField(field, S, source, escape);
}

}  // namespace

void ReferenceRecord(StemSourceRecord &out, const HeadwordRecord &found,
                     const StemSourceEntry &entry, bool convert) {
  out.num0 = entry.num0;
  Field(out.headword, found.headword);
  Field(out.text1, entry.text1);
  Field(out.text14, entry.text14);
  // Keeps the low 16 bits: 0x10003 becomes 3. The entry's num11, num13 and text10 do not reach the
  // record at all.
  out.num2 = static_cast<std::uint16_t>(entry.num2);
  Field(out.text3, entry.text3);
  Field(out.text4, entry.text4, true);
  Field(out.text5, entry.text5);
  Field(out.text6, entry.text6, true);
  Field(out.text7, entry.text7, true);
  Field(out.text8, entry.text8);
  out.num9 = static_cast<std::uint16_t>(entry.num9);
  out.reserved1 = 0;
  out.reserved2 = 0;
  out.num12 = static_cast<std::uint16_t>(entry.num12);
  out.reserved3 = 0;
  if (!convert) return;
  char *const fields[] = {out.headword, out.text1, out.text14, out.text3, out.text4,
                          out.text5,    out.text6, out.text7,  out.text8};
  // Conversion comes last, on fields already cut and escaped. A cut can split a multi-byte
  // sequence, so converting first would give a different text.
  for (char *field : fields) ReferenceFromUtf8(field);
}

void CheckLookupsOfSystemDictionary(const ModelIndex &view, std::size_t limit) {
  DictHandle empty{};  // no tree: the handle pass finds nothing
  std::size_t done = 0;
  for (const auto &[headword, modelRecord] : view) {
    if (done++ == limit) break;
    const HeadwordRecord &record = *modelRecord.record;
    std::vector<const StemSourceEntry *> entries;
    for (const StemSourceEntry *e = record.entries; e != nullptr; e = e->next) entries.push_back(e);
    const auto total = static_cast<std::uint32_t>(entries.size());
    std::vector<StemSourceRecord> expected(entries.size());
    // Expected and actual records start from the same fill, so bytes that neither side writes
    // compare equal and a stray write by the lookup shows up.
    if (total != 0) std::memset(expected.data(), 0x5A, total * sizeof(StemSourceRecord));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ReferenceRecord(expected[i], record, *entries[i], /*convert=*/false);
    }
    // For an empty list total - 1 wraps to 0xFFFFFFFF and is skipped below. For a single entry it
    // is 0, which tests the call with a null buffer.
    for (std::uint32_t capacity : {total, total - 1}) {
      if (capacity > total) continue;  // total - 1 of 0
      std::vector<StemSourceRecord> records(capacity);
      if (capacity != 0) std::memset(records.data(), 0x5A, capacity * sizeof(StemSourceRecord));
      std::uint32_t count = capacity;
      const KivDictStatus status = SQLDictDB_GetAllDEStemSourceEntries(
          headword.c_str(), &empty, 0, 0, capacity == 0 ? nullptr : records.data(), &count);
      if (capacity == total) {
        FUZZ_CHECK(status == KIVDICT_OK);
        FUZZ_CHECK(count == total);
      } else {
        FUZZ_CHECK(status == KIVDICT_E_ARGUMENT);
        FUZZ_CHECK(count == capacity + 1);
      }
      // A call that reports too little room must still have filled the records it had room for.
      FUZZ_CHECK(capacity == 0 || std::memcmp(records.data(), expected.data(),
                                              capacity * sizeof(StemSourceRecord)) == 0);
    }
  }
}

// ---- text references ----------------------------------------------------

std::int32_t ReferenceFromUtf8(char *text) {
  auto *bytes = reinterpret_cast<unsigned char *>(text);
  std::size_t read = 0;
  std::size_t write = 0;
  while (bytes[read] != 0) {
    const unsigned lead = bytes[read];
    std::uint32_t codePoint = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
      // A failure returns without writing a terminator, so the converted front is followed by old
      // bytes. C3 A4 61 80 62 becomes the byte for U+00E4, 61, and then the untouched 61 80 62.
      if (lead < 0xC0) return 0;
      length = 0;
      while (length < 6 && (lead & (0x80u >> length)) != 0) ++length;
      // The number of leading one bits, at most 6, is the sequence length, and the mask strips
      // them. For E2 82 AC the length is 3, the lead gives 2, and the two following bytes make it
      // 0x20AC.
      codePoint = lead & (0xFFu >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const unsigned next = bytes[read + k];
        if (next == 0 || (next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
      }
    }
    // One byte is written for at least one read, so write never overtakes read. The sequence C0 80
    // yields a zero that ends the text here, although conversion goes on behind it.
    bytes[write++] = codePoint < 0x80 ? static_cast<unsigned char>(codePoint)
                                      : HostCodePage_Byte(codePoint);
    read += length;
  }
  bytes[write] = 0;
  return 1;
}

std::string ReferenceToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint32_t cp = byte < 0x80 ? byte : HostCodePage_CodePoint(byte);
    // The size of the code point decides the form, not the byte: a byte that maps to 0x20AC
    // becomes E2 82 AC.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      FUZZ_CHECK(cp < 0x10000);  // the code page stays in the basic plane
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string ReferenceEscape(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'' && i + 2 < text.size() && text[i + 1] == '|' && text[i + 2] == '\'') {
      out += "'||'";
      // Steps over the closing apostrophe too, so it cannot open another match: '|'|' becomes
      // '||'|' with only the first bar doubled.
      i += 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace kivdict::fuzz
