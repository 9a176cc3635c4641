/*
 * Builds dictionary plaintext as a byte string, encrypts it through the openssl command, and turns
 * the loaded system dictionary into lists and text that tests can compare. The builder methods
 * append to one string and return the builder, so the order of the calls is the order of the
 * bytes. A plaintext for OpensslEncrypt has to end on a block boundary, which Pad provides. The
 * index functions read through SystemIndex, which lists nothing until a dictionary is loaded.
 */
#include "support/dict_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "api/sys_dict.h"
#include "dictfile/dict_format.h"
#include "source/dict_source.h"
#include "kivdict_generated/dict_file_key.h"
#include "support/child_process.h"

namespace kivdict::test {

PlainBuilder &PlainBuilder::U32(std::uint32_t value) {
  format::AppendU32(bytes_, value);
  return *this;
}

PlainBuilder &PlainBuilder::Bytes(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

PlainBuilder &PlainBuilder::Text(std::string_view text) {
  U32(format::StoredTextLength(text.size()));
  bytes_.append(text).push_back('\0');
  return *this;
}

// A longer magic is cut and a shorter one filled with zeros, so the version stays at the same
// offset whatever magic a test passes.
PlainBuilder &PlainBuilder::Header(std::uint32_t version, std::string_view magic) {
  magic = magic.substr(0, format::kMagicSize);
  bytes_.append(magic);
  bytes_.append(format::kMagicSize - magic.size(), '\0');
  bytes_.append(format::kReservedSize, '\0');
  return U32(version);
}

// Fields are written in the order of kDictSourceEntryFields, so the layout follows that table.
// Neither length is checked against text1Bytes, which lets a test write an entry whose sizes
// contradict its bytes.
PlainBuilder &PlainBuilder::RawEntry(std::uint32_t textAreaSize, std::uint32_t id,
                                     std::uint32_t text1Length, std::string_view text1Bytes) {
  U32(textAreaSize);
  for (const auto &field : kDictSourceEntryFields) {
    const std::string_view name = field.name;
    if (name == "num0") {
      U32(id);
    } else if (name == "text1") {
      U32(text1Length).Bytes(text1Bytes);
    } else {
      U32(0);  // a number of 0, or the length of an absent text
    }
  }
  return *this;
}

// The one text fills the whole text area, so both sizes are equal: for "Haus" five bytes are
// stored, the terminator included.
PlainBuilder &PlainBuilder::Entry(std::uint32_t id, std::string_view text) {
  const std::uint32_t length = format::StoredTextLength(text.size());
  return RawEntry(length, id, length, std::string(text) + '\0');
}

PlainBuilder &PlainBuilder::Pad() {
  bytes_.resize(format::PaddedSize(bytes_.size()), '\0');
  return *this;
}

std::string DictFileKeyHex() {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : DictFileKey) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

bool OpensslAvailable() {
#if defined(_WIN32)
  return false;
#else
  static const bool available = RunProgram("openssl", {"version"}) == 0;
  return available;
#endif
}

std::optional<std::string> OpensslEncrypt(std::string_view plaintext,
                                          const std::string &scratchDir) {
#if defined(_WIN32)
  (void)plaintext;
  (void)scratchDir;
  return std::nullopt;
#else
  const std::string in = scratchDir + "/openssl-plain.bin";
  const std::string out = scratchDir + "/openssl-cipher.bin";
  if (!DictSource_WriteBytes(in, plaintext)) return std::nullopt;
  // With -nopad openssl rejects input that is not a multiple of 16 bytes, and the result is then
  // nullopt. The 32 hex digits after -iv make up its 16 bytes.
  if (RunProgram("openssl", {"enc", "-aes-128-cbc", "-nopad", "-K", DictFileKeyHex(), "-iv",
                             std::string(32, '0'), "-in", in, "-out", out}) != 0) {
    return std::nullopt;
  }
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#endif
}

namespace {

// Visits the left subtree, the node, then the right subtree, so records come out in the tree's own
// order. The headword is copied, but the entries are borrowed pointers, valid only as long as the
// dictionary keeps them.
void Walk(const DictTreeNode *node, IndexListing *view) {
  if (node == nullptr) return;
  Walk(node->left, view);
  const auto *record = static_cast<const HeadwordRecord *>(node->item);
  std::vector<const StemSourceEntry *> entries;
  for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) entries.push_back(e);
  view->emplace_back(record->headword, std::move(entries));
  Walk(node->right, view);
}

}  // namespace

IndexListing SystemIndex() {
  IndexListing view;
  const DictHandle *handle = SysDict_Instance().handle();
  if (handle != nullptr && handle->tree != nullptr) Walk(handle->tree->root, &view);
  return view;
}

std::vector<std::uint32_t> EntryIds(const std::vector<const StemSourceEntry *> &entries) {
  std::vector<std::uint32_t> ids;
  for (const StemSourceEntry *e : entries) ids.push_back(e->num0);
  return ids;
}

std::string IndexSummary() {
  std::ostringstream out;
  bool first = true;
  for (const auto &[headword, entries] : SystemIndex()) {
    if (!first) out << ' ';
    first = false;
    out << headword << ':';
    bool firstId = true;
    for (std::uint32_t id : EntryIds(entries)) {
      if (!firstId) out << ',';
      firstId = false;
      out << id;
    }
  }
  return out.str();
}

namespace {

// An absent text gives - and an empty one "", so the two stay distinct. Quotes and backslashes are
// escaped as well, which keeps the closing quote unambiguous: a quote inside the text becomes
// \x22.
void PutText(std::ostream &out, const char *text) {
  if (text == nullptr) {
    out << " -";
    return;
  }
  out << " \"";
  for (const char *p = text; *p != '\0'; ++p) {
    // As a signed char the byte 0x84 would be negative and print as more than two hex digits.
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out << hex;
    } else {
      out << *p;
    }
  }
  out << '"';
}

}  // namespace

std::string IndexContent() {
  std::ostringstream out;
  for (const auto &[headword, entries] : SystemIndex()) {
    PutText(out, headword.c_str());
    out << ':';
    for (const StemSourceEntry *e : entries) {
      out << " {";
#define KIVDICT_CONTENT_NUMBER(name) out << ' ' << e->name;
#define KIVDICT_CONTENT_TEXT(name) PutText(out, e->name);
      // The field list picks the number or the text macro for its fields, so a field added to that
      // list shows up in this output too.
      KIVDICT_DICT_ENTRY_FIELDS(KIVDICT_CONTENT_NUMBER, KIVDICT_CONTENT_TEXT)
#undef KIVDICT_CONTENT_NUMBER
#undef KIVDICT_CONTENT_TEXT
      out << " }";
    }
    out << '\n';
  }
  std::uint32_t number = 0;
  const char *name = nullptr;
  const char *description = nullptr;
  DictDB_GetResInfo(&number, &name, &description);
  out << "number " << number << " name";
  PutText(out, name);
  out << " description";
  PutText(out, description);
  out << '\n';
  return out.str();
}

}  // namespace kivdict::test
