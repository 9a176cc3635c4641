// Reads a set back into a SetLayout; see set_layout.h.
#include "set_layout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "source/dict_source.h"
#include "text/text.h"

namespace kivdict::bench {
namespace {

void AddText(SetLayout &layout, std::string_view stored) {
  layout.texts.append(stored);
  layout.texts.push_back('\0');
  layout.textLengths.push_back(static_cast<std::uint32_t>(stored.size() + 1));
}

// An absent text adds nothing. A present one gets its own zero byte here and the overload above
// puts another behind it, so "ab" takes four bytes in texts and its length is 4.
void AddText(SetLayout &layout, const std::optional<std::string> &text) {
  if (text) AddText(layout, std::string_view(*text + '\0'));
}

}  // namespace

bool SetLayout_Read(const std::string &dir, SetLayout *out, std::string *error) {
  SetLayout &layout = *out;
  layout = SetLayout{};
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".kdd") {
      layout.paths.push_back(entry.path().string());
    }
  }
  // directory_iterator gives no fixed order. Sorting settles which file's record of a shared
  // headword counts as fresh.
  std::sort(layout.paths.begin(), layout.paths.end());
  if (layout.paths.empty()) {
    *error = "no .kdd files in " + dir;
    return false;
  }

  std::unordered_set<std::string> seen;
  std::vector<std::string> converted;  // the keys' texts, gathered first
  for (const std::string &path : layout.paths) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    layout.fileBytes += bytes.size();
    const std::optional<std::string> plaintext = DictSource_Decrypt(bytes);
    layout.ciphertexts.push_back(std::move(bytes));
    if (!plaintext) {
      *error = path + ": not a whole number of blocks";
      return false;
    }
    DictSourceParseResult parsed = DictSource_Parse(*plaintext);
    if (!parsed.ok) {
      *error = path + ": " + parsed.error;
      return false;
    }
    const DictSource &source = parsed.source;
    if (source.header.version == 2) {
      AddText(layout, source.header.name);
      AddText(layout, source.header.description);
    }
    for (const DictSourceRecord &record : source.records) {
      std::string stored = record.headword;
      if (record.storeTerminator) stored.push_back('\0');
      AddText(layout, std::string_view(stored));
      std::string host = record.headword;
      // The conversion works in place and can leave a shorter text, so the string is cut at its
      // first zero byte. The converted form is what seen compares, across the files: a headword
      // met again in a later file is not fresh.
      DictText_FromUtf8(host.data());
      host.resize(std::char_traits<char>::length(host.c_str()));
      const bool fresh = seen.insert(host).second;
      layout.records.push_back({static_cast<std::uint32_t>(stored.size()),
                                static_cast<std::uint32_t>(record.entries.size()), fresh});
      converted.push_back(std::move(host));
      // Only the first record of a headword pays for a node and a headword block, sized by that
      // record's stored length; later ones add just their entry blocks.
      if (fresh) {
        ++layout.headwords;
        layout.layoutBytes += sizeof(DictTreeNode) +
                              HeadwordRecord_BlockSize(static_cast<std::uint32_t>(stored.size()));
      }
      for (const DictSourceEntry &e : record.entries) {
        const auto area = static_cast<std::uint32_t>(
            e.textAreaSize ? *e.textAreaSize : DictSource_TextsSize(e));
        layout.entryAreas.push_back(area);
        layout.layoutBytes += StemSourceEntry_BlockSize(area);
        ++layout.entries;
        for (const std::uint32_t n : {e.num0, e.num2, e.num9, e.num11, e.num12, e.num13}) {
          layout.numbers.push_back(n);
        }
        for (const auto &field : kDictSourceEntryFields) {
          if (field.text != nullptr) AddText(layout, e.*field.text);
        }
      }
    }
  }
  layout.layoutBytes += sizeof(DictTree) + sizeof(DictHandle);

  // The keys, one contiguous store of HeadwordRecord-shaped blocks.
  const std::size_t align = alignof(HeadwordRecord);
  // Rounds a block up to a multiple of the alignment, so that the next one starts aligned too: 13
  // bytes at alignment 4 take (13 + 3) / 4 * 4 = 16.
  const auto slot = [align](const std::string &k) {
    return (HeadwordRecord_BlockSize(static_cast<std::uint32_t>(k.size())) + align - 1) / align *
           align;
  };
  std::size_t size = 0;
  for (const std::string &k : converted) size += slot(k);
  // The extra align bytes leave room to move the start up to an aligned address. The store must
  // not grow after this, since keys holds raw pointers into it; a copy of the layout would still
  // point into the original's store.
  layout.keyStore.assign(size + align, 0);
  unsigned char *at = layout.keyStore.data();
  // The outer remainder turns a full step into none: at alignment 4, an address with remainder 3
  // moves up by 1, one with remainder 0 by 4 % 4 = 0.
  at += (align - reinterpret_cast<std::uintptr_t>(at) % align) % align;
  for (const std::string &k : converted) {
    auto *key = reinterpret_cast<HeadwordRecord *>(at);
    std::copy(k.begin(), k.end(), key->headword);
    layout.keys.push_back(key);
    at += slot(k);
  }
  return true;
}

}  // namespace kivdict::bench
