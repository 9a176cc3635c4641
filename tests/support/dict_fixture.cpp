#include "support/dict_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "api/sys_dict_state.h"
#include "dictfile/dict_source.h"
#include "kivdict_generated/dict_file_key.h"
#include "support/run_program.h"

namespace kivdict::test {

PlainBuilder &PlainBuilder::U32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return *this;
}

PlainBuilder &PlainBuilder::Bytes(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

PlainBuilder &PlainBuilder::Text(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size() + 1));
  bytes_.append(text).push_back('\0');
  return *this;
}

PlainBuilder &PlainBuilder::Header(std::uint32_t version, std::string_view magic) {
  bytes_.append(magic.substr(0, 5));
  bytes_.append(5 - std::min<std::size_t>(magic.size(), 5), '\0');
  bytes_.append(18, '\0');
  return U32(version);
}

PlainBuilder &PlainBuilder::Entry(std::uint32_t id, std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size() + 1)).U32(id).Text(text).U32(0);
  for (int i = 0; i < 6; ++i) U32(0);  // text3 .. text8
  U32(0).U32(0);                       // num9, text10
  U32(0).U32(0).U32(0);                // num11, num12, num13
  return U32(0);                       // text14
}

PlainBuilder &PlainBuilder::Pad() {
  bytes_.resize((bytes_.size() + 15) / 16 * 16, '\0');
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
  static const bool available = RunProgram({"openssl", "version"}) == 0;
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
  if (!DictFile_WriteBytes(in, plaintext)) return std::nullopt;
  if (RunProgram({"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", DictFileKeyHex(), "-iv",
                  std::string(32, '0'), "-in", in, "-out", out}) != 0) {
    return std::nullopt;
  }
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#endif
}

namespace {

void Walk(const DictTreeNode *node, IndexView *view) {
  if (node == nullptr) return;
  Walk(node->left, view);
  const auto *record = static_cast<const HeadwordRecord *>(node->item);
  std::vector<const StemSourceEntry *> entries;
  for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) entries.push_back(e);
  view->emplace_back(record->headword, std::move(entries));
  Walk(node->right, view);
}

}  // namespace

IndexView SystemIndex() {
  IndexView view;
  const DictHandle *handle = sysDictState.systemDictionary;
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

}  // namespace kivdict::test
