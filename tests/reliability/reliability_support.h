// Helpers of the reliability tests: small dictionary sources, lookups that
// keep what they found, and a host chain of one in-memory dictionary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "index/index.h"
#include "kivdict/kivdict.h"

namespace kivdict::test {

// Bytes the lookup never writes keep this value.
constexpr unsigned char kUnwritten = 0xA7;

// An entry whose texts tell where it came from: text1 is `tag`, the others
// carry code page characters (UTF-8 in the file) and an escaped triple.
inline DictSourceEntry TaggedEntry(const std::string &tag, std::uint32_t number) {
  DictSourceEntry e;
  e.num0 = number;
  e.num2 = number + 2;
  e.num9 = number + 9;
  e.num12 = number + 12;
  e.text1 = tag;
  e.text3 = "dr\xC3\xBC" "ben";
  e.text4 = "a'|'b";
  e.text6 = "\xE2\x82\xAC";
  e.text7 = std::string(60, 's');
  e.text14 = tag + " vierzehn";
  return e;
}

// One file: records named prefix + i with i + 1 entries each (at most 3).
inline DictSource NumberedSource(const std::string &prefix, int records, std::uint32_t version = 1) {
  DictSource source;
  source.header.version = version;
  if (version == 2) {
    source.header.number = static_cast<std::uint32_t>(records);
    source.header.name = prefix;
    source.header.description = prefix + " description";
  }
  for (int i = 0; i < records; ++i) {
    DictSourceRecord record;
    record.headword = prefix + std::to_string(i);
    for (int e = 0; e <= i % 3; ++e) {
      record.entries.push_back(TaggedEntry(record.headword + "/" + std::to_string(e),
                                           static_cast<std::uint32_t>(i * 10 + e)));
    }
    source.records.push_back(record);
  }
  return source;
}

struct CycleLookup {
  KivDictStatus status = 0;
  std::uint32_t count = 0;
  std::vector<StemSourceRecord> records;  // the records filled (on success)
  bool restUntouched = true;  // no byte of the array behind them was written
};

inline bool SameRecord(const StemSourceRecord &a, const StemSourceRecord &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A lookup with room for `capacity` records, all bytes kUnwritten first.
inline CycleLookup Lookup(const std::string &word, const DictHandle *chain,
                           std::uint32_t capacity = 16) {
  std::vector<StemSourceRecord> array(capacity);
  if (capacity != 0) std::memset(array.data(), kUnwritten, capacity * sizeof(StemSourceRecord));
  CycleLookup result;
  result.count = capacity;
  result.status = SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), chain, 0, 0,
                                                      capacity == 0 ? nullptr : array.data(),
                                                      &result.count);
  const std::uint32_t filled =
      result.status == KIVDICT_OK && result.count <= capacity ? result.count : 0;
  StemSourceRecord blank;
  std::memset(&blank, kUnwritten, sizeof blank);
  for (std::uint32_t i = 0; i < capacity; ++i) {
    if (i < filled) {
      result.records.push_back(array[i]);
    } else if (!SameRecord(array[i], blank)) {
      result.restUntouched = false;
    }
  }
  return result;
}

// text1 of every record, the tag of the entry it came from.
inline std::vector<std::string> Tags(const CycleLookup &result) {
  std::vector<std::string> tags;
  for (const StemSourceRecord &r : result.records) tags.emplace_back(r.text1);
  return tags;
}

// A dictionary of the host: one tree with the UTF-8 headword "Haus" (two
// entries) and a handle for it; the test owns both.
class HostDictionary {
 public:
  HostDictionary() {
    tree_ = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
    HeadwordRecord *record = HeadwordRecord_Allocate(4);
    std::memcpy(record->headword, "Haus", 4);
    StemSourceEntry **tail = &record->entries;
    for (const char *text : {"host \xC3\xA4 one", "host two"}) {
      const auto length = static_cast<std::uint32_t>(std::strlen(text) + 1);
      StemSourceEntry *entry = StemSourceEntry_Allocate(length);
      std::memcpy(entry->textArea, text, length);
      entry->text1 = entry->textArea;
      *tail = entry;
      tail = &entry->next;
    }
    DictTree_Insert(tree_, record);
    handle_.tree = tree_;
  }
  ~HostDictionary() { DictTree_Destroy(tree_); }
  HostDictionary(const HostDictionary &) = delete;
  HostDictionary &operator=(const HostDictionary &) = delete;
  const DictHandle *handle() const { return &handle_; }

 private:
  DictTree *tree_ = nullptr;
  DictHandle handle_{};
};

}  // namespace kivdict::test
