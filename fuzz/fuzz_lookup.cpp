// The lookup export over fuzzed dictionaries: a system dictionary (through
// its own operations, as the loader builds it, with or without its headword
// hash) and a chain of one to three host dictionaries are built in memory
// from the input, then up to six queries run with fuzzed words, capacities
// and unused arguments.
// Each call is checked against a reference kept beside the trees: which
// dictionary answers, every record field by field (copy rule, escape,
// conversion of the handle pass), the count protocol and its status, and
// that nothing outside the first `capacity` records, nor any gap or spare
// byte of a record, is written.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "fuzz_support.h"
#include "index/index.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"

namespace kivdict::fuzz {
namespace {

constexpr std::size_t kMaxText = 320;  // beyond every field size
constexpr std::size_t kMaxHeadword = 90;

struct Dictionary {
  DictTree *tree = nullptr;  // stays null for a host handle without a tree
  std::map<std::string, HeadwordRecord *> headwords;  // by headword text
};

// An entry from the heap, or from system's blocks when it is given.
StemSourceEntry *MakeEntry(FuzzInput &input, SystemDictionary *system = nullptr) {
  std::optional<std::string> texts[9];
  const std::uint32_t present = input.Uint16();
  std::uint32_t area = 0;
  for (int i = 0; i < 9; ++i) {
    if ((present >> i) & 1u) {
      texts[i] = input.Bytes(kMaxText);
      area += static_cast<std::uint32_t>(texts[i]->size()) + 1;
    }
  }
  area += (present >> 9) & 7u;  // some entries have room to spare
  StemSourceEntry *entry =
      system != nullptr ? system->NewEntry(area) : StemSourceEntry_Allocate(area);
  FUZZ_CHECK(entry != nullptr);
  entry->num0 = input.Uint32();
  entry->num2 = input.Uint32();
  entry->num9 = input.Uint32();
  entry->num11 = input.Uint32();
  entry->num12 = input.Uint32();
  entry->num13 = input.Uint32();
  char **const slots[9] = {&entry->text1, &entry->text3, &entry->text4,  &entry->text5, &entry->text6,
                           &entry->text7, &entry->text8, &entry->text10, &entry->text14};
  char *next = entry->textArea;
  for (int i = 0; i < 9; ++i) {
    if (!texts[i]) continue;
    std::memcpy(next, texts[i]->data(), texts[i]->size());
    next[texts[i]->size()] = '\0';
    *slots[i] = next;
    next += texts[i]->size() + 1;
  }
  return entry;
}

void Fill(Dictionary &dictionary, FuzzInput &input, bool utf8Headwords) {
  dictionary.tree = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
  FUZZ_CHECK(dictionary.tree != nullptr);
  const int records = input.Byte() % 6;
  for (int r = 0; r < records; ++r) {
    std::string stored = input.Bytes(kMaxHeadword);
    if (utf8Headwords && (input.Byte() & 1) != 0) stored = ReferenceToUtf8(stored.c_str());
    HeadwordRecord *record = HeadwordRecord_Allocate(static_cast<std::uint32_t>(stored.size()));
    FUZZ_CHECK(record != nullptr);
    std::memcpy(record->headword, stored.data(), stored.size());
    StemSourceEntry **tail = &record->entries;
    for (int e = input.Byte() % 4; e > 0; --e) {
      *tail = MakeEntry(input);
      tail = &(*tail)->next;
    }
    const std::string key(record->headword);
    auto found = dictionary.headwords.find(key);
    if (found == dictionary.headwords.end()) {
      FUZZ_CHECK(DictTree_Insert(dictionary.tree, record) == 1);
      dictionary.headwords.emplace(key, record);
      continue;
    }
    // The same headword again: its entries go behind the present ones, as
    // the loader appends them.
    FUZZ_CHECK(DictTree_Insert(dictionary.tree, record) == 0);
    StemSourceEntry **end = &found->second->entries;
    while (*end != nullptr) end = &(*end)->next;
    *end = record->entries;
    record->entries = nullptr;
    HeadwordRecord_Free(record);
  }
}

// The system dictionary from the same input as Fill reads for a host's, built
// through the dictionary's operations: a record whose headword is there
// already is given back, and its entries go behind the present ones. With
// dropHash the tree answers alone.
void FillSystem(Dictionary &reference, SystemDictionary &system, FuzzInput &input, bool dropHash) {
  FUZZ_CHECK(system.BeginFile());
  const int records = input.Byte() % 6;
  for (int r = 0; r < records; ++r) {
    const std::string stored = input.Bytes(kMaxHeadword);
    HeadwordRecord *record = system.NewRecord(static_cast<std::uint32_t>(stored.size()));
    FUZZ_CHECK(record != nullptr);
    std::memcpy(record->headword, stored.data(), stored.size());
    bool inserted = false;
    HeadwordRecord *target = system.FindOrInsert(record, &inserted);
    FUZZ_CHECK(target != nullptr);
    const std::string key(target->headword);
    FUZZ_CHECK(inserted == (reference.headwords.count(key) == 0));
    if (inserted) {
      reference.headwords.emplace(key, record);
    } else {
      system.Drop(record);
    }
    StemSourceEntry **tail = &target->entries;
    while (*tail != nullptr) tail = &(*tail)->next;
    for (int e = input.Byte() % 4; e > 0; --e) {
      *tail = MakeEntry(input, &system);
      tail = &(*tail)->next;
    }
  }
  FUZZ_CHECK(system.EndFile());
  if (dropHash) system.DropHeadwordHash();
}

const HeadwordRecord *Pick(const Dictionary &dictionary, std::uint8_t choice) {
  if (dictionary.headwords.empty()) return nullptr;
  auto it = dictionary.headwords.begin();
  std::advance(it, choice % dictionary.headwords.size());
  return it->second;
}

// memset and memcmp over record arrays that may be empty (data() null).
void FillRecords(std::vector<StemSourceRecord> &records, int value) {
  if (!records.empty()) std::memset(records.data(), value, records.size() * sizeof(StemSourceRecord));
}

bool SameRecords(const std::vector<StemSourceRecord> &a, const std::vector<StemSourceRecord> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(StemSourceRecord)) == 0);
}

struct Expected {
  const HeadwordRecord *record;
  const StemSourceEntry *entry;
  bool convert;
};

void Emit(std::vector<Expected> &out, const HeadwordRecord *record, bool convert) {
  for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) {
    out.push_back({record, e, convert});
  }
}

void Query(FuzzInput &input, const Dictionary &system, const std::vector<Dictionary> &hosts,
           const DictHandle *chain, int round) {
  const std::uint8_t mode = input.Byte();
  std::string word;
  const HeadwordRecord *picked = nullptr;
  switch (mode % 4) {
    case 0:
      word = input.Bytes(kMaxHeadword);
      break;
    case 1:
      picked = Pick(system, input.Byte());
      break;
    default: {
      const Dictionary &host = hosts[input.Byte() % hosts.size()];
      picked = Pick(host, input.Byte());
      if (picked != nullptr) {
        word = picked->headword;
        if (mode % 4 == 2) ReferenceFromUtf8(word.data());
        picked = nullptr;
      }
      break;
    }
  }
  if (picked != nullptr) word = picked->headword;
  word = std::string(word.c_str());

  const std::uint8_t capacityByte = input.Byte();
  const std::uint32_t capacity = capacityByte == 0xFF ? UINT32_MAX : capacityByte % 12u;
  const auto unused3 = static_cast<std::int32_t>(input.Uint32());
  const auto unused4 = static_cast<std::int32_t>(input.Uint32());

  // The reference: the first host dictionary that has the UTF-8 form
  // answers, converted; then the system dictionary with the word itself.
  std::vector<Expected> expected;
  const std::string utf8 = ReferenceToUtf8(word);
  for (const Dictionary &host : hosts) {
    if (host.tree == nullptr) continue;
    auto found = host.headwords.find(utf8);
    if (found != host.headwords.end()) {
      Emit(expected, found->second, true);
      break;
    }
  }
  auto inSystem = system.headwords.find(word);
  if (inSystem != system.headwords.end()) Emit(expected, inSystem->second, false);

  const auto total = static_cast<std::uint32_t>(expected.size());
  const std::uint32_t written = total < capacity ? total : capacity;
  const int fill = 0xA0 + round;
  std::vector<StemSourceRecord> records(written);
  FillRecords(records, fill);
  std::vector<StemSourceRecord> reference = records;
  for (std::uint32_t i = 0; i < written; ++i) {
    ReferenceRecord(reference[i], *expected[i].record, *expected[i].entry, expected[i].convert);
  }
  StemSourceRecord *array = written == 0 ? nullptr : records.data();

  if ((mode & 0x40) != 0) {
    // Missing arguments are refused before anything is read or written.
    std::uint32_t count = capacity;
    FUZZ_CHECK(SQLDictDB_GetAllDEStemSourceEntries(nullptr, chain, unused3, unused4, array,
                                                   &count) == KIVDICT_E_ARGUMENT);
    FUZZ_CHECK(SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), chain, unused3, unused4, array,
                                                   nullptr) == KIVDICT_E_ARGUMENT);
    FUZZ_CHECK(SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), nullptr, unused3, unused4, array,
                                                   &count) == KIVDICT_E_NO_HANDLE);
    FUZZ_CHECK(SQLDictDB_GetAllDEStemSourceEntries(nullptr, nullptr, unused3, unused4, array,
                                                   &count) == KIVDICT_E_ARGUMENT);
    FUZZ_CHECK(count == capacity);
    std::vector<StemSourceRecord> untouched(written);
    FillRecords(untouched, fill);
    FUZZ_CHECK(SameRecords(records, untouched));
  }

  std::uint32_t count = capacity;
  const KivDictStatus status =
      SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), chain, unused3, unused4, array, &count);
  if (total <= capacity) {
    FUZZ_CHECK(status == KIVDICT_OK);
    FUZZ_CHECK(count == total);
  } else {
    FUZZ_CHECK(status == KIVDICT_E_ARGUMENT);
    FUZZ_CHECK(count == capacity + 1);
  }
  FUZZ_CHECK(SameRecords(records, reference));
}

}  // namespace
}  // namespace kivdict::fuzz

KIVDICT_FUZZ_TARGET(lookup) {
  using namespace kivdict;
  using namespace kivdict::fuzz;
  FuzzInput input(data, size);

  Dictionary system;
  const std::uint8_t systemByte = input.Byte();
  const bool withSystem = (systemByte & 3) != 0;
  if (withSystem) {
    FillSystem(system, SysDict_Instance(), input, /*dropHash=*/(systemByte & 4) != 0);
  }

  // The host's chain; the words the library does not read hold junk.
  std::vector<Dictionary> hosts(1 + input.Byte() % 3);
  std::vector<DictHandle> chain(hosts.size());
  std::memset(chain.data(), 0xEE, chain.size() * sizeof(DictHandle));
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (input.Byte() % 5 != 0) Fill(hosts[i], input, /*utf8Headwords=*/true);
    chain[i].tree = hosts[i].tree;
    chain[i].next = i + 1 < hosts.size() ? &chain[i + 1] : nullptr;
  }

  for (int round = 0, rounds = 1 + input.Byte() % 6; round < rounds; ++round) {
    Query(input, system, hosts, chain.data(), round);
  }

  if (withSystem) CheckSystemDictionary();
  for (Dictionary &host : hosts) DictTree_Destroy(host.tree);
  DictDB_CleanUpSysDict();
  FUZZ_CHECK(SysDict_Instance().handle() == nullptr);
  return 0;
}
