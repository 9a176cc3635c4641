// SQLDictDB_GetAllDEStemSourceEntries over host handle chains (built here in
// the public header's layout, UTF-8 texts) and a system dictionary built in
// memory (host code page texts). Every record array is pre-filled with a
// sentinel byte, so that the bytes the lookup must not write can be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "common/allocator.h"
#include "index/index.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"

namespace kivdict {
namespace {

constexpr unsigned char kSentinel = 0xA5;

using Text = std::optional<std::string>;

// The content of one entry, in slot order.
struct Entry {
  std::uint32_t num0 = 0;
  Text text1 = std::nullopt;
  std::uint32_t num2 = 0;
  Text text3 = std::nullopt, text4 = std::nullopt, text5 = std::nullopt, text6 = std::nullopt,
       text7 = std::nullopt, text8 = std::nullopt;
  std::uint32_t num9 = 0;
  Text text10 = std::nullopt;
  std::uint32_t num11 = 0, num12 = 0, num13 = 0;
  Text text14 = std::nullopt;
};

// An entry block as a dictionary lays it out: the present texts one after
// another in slot order in the entry's own text area.
StemSourceEntry *MakeEntry(const Entry &content) {
  const Text *texts[] = {&content.text1, &content.text3, &content.text4,  &content.text5, &content.text6,
                         &content.text7, &content.text8, &content.text10, &content.text14};
  char *StemSourceEntry::*slots[] = {
      &StemSourceEntry::text1, &StemSourceEntry::text3,  &StemSourceEntry::text4,
      &StemSourceEntry::text5, &StemSourceEntry::text6,  &StemSourceEntry::text7,
      &StemSourceEntry::text8, &StemSourceEntry::text10, &StemSourceEntry::text14};
  std::uint32_t area = 0;
  for (const Text *t : texts) area += t->has_value() ? static_cast<std::uint32_t>((*t)->size() + 1) : 0;
  StemSourceEntry *entry = StemSourceEntry_Allocate(area);
  char *at = reinterpret_cast<char *>(entry) + offsetof(StemSourceEntry, textArea);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (!texts[i]->has_value()) continue;
    const std::string &t = **texts[i];
    std::memcpy(at, t.c_str(), t.size() + 1);
    entry->*slots[i] = at;
    at += t.size() + 1;
  }
  entry->num0 = content.num0;
  entry->num2 = content.num2;
  entry->num9 = content.num9;
  entry->num11 = content.num11;
  entry->num12 = content.num12;
  entry->num13 = content.num13;
  return entry;
}

// A headword block of offsetof(HeadwordRecord, headword) + L + 4 bytes.
HeadwordRecord *MakeHeadword(const std::string &text, const std::vector<Entry> &entries) {
  HeadwordRecord *record = HeadwordRecord_Allocate(static_cast<std::uint32_t>(text.size()));
  std::memcpy(reinterpret_cast<char *>(record) + offsetof(HeadwordRecord, headword), text.data(),
              text.size());
  StemSourceEntry **link = &record->entries;
  for (const Entry &e : entries) {
    *link = MakeEntry(e);
    link = &(*link)->next;
  }
  return record;
}

// A dictionary's index tree of heap blocks, built with the tree operations: a
// host's, or what LoadSystemDictionary copies into the system dictionary.
class IndexTree {
 public:
  IndexTree() : tree_(DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0)) {}
  ~IndexTree() { DictTree_Destroy(tree_); }
  IndexTree(const IndexTree &) = delete;
  IndexTree &operator=(const IndexTree &) = delete;

  IndexTree &Add(const std::string &headword, const std::vector<Entry> &entries) {
    EXPECT_EQ(DictTree_Insert(tree_, MakeHeadword(headword, entries)), 1) << headword;
    return *this;
  }
  DictTree *tree() const { return tree_; }

 private:
  DictTree *tree_;
};

// A copy of an entry block from dictionary's blocks, its texts at the same
// places of its text area.
StemSourceEntry *CopyEntry(SystemDictionary &dictionary, const StemSourceEntry &source) {
  char *StemSourceEntry::*const slots[] = {
      &StemSourceEntry::text1, &StemSourceEntry::text3,  &StemSourceEntry::text4,
      &StemSourceEntry::text5, &StemSourceEntry::text6,  &StemSourceEntry::text7,
      &StemSourceEntry::text8, &StemSourceEntry::text10, &StemSourceEntry::text14};
  std::size_t area = 0;
  for (char *StemSourceEntry::*slot : slots) {
    const char *text = source.*slot;
    if (text != nullptr) {
      area = std::max<std::size_t>(area, text - source.textArea + std::strlen(text) + 1);
    }
  }
  StemSourceEntry *entry = dictionary.NewEntry(static_cast<std::uint32_t>(area));
  EXPECT_NE(entry, nullptr);
  if (entry == nullptr) return nullptr;
  std::memcpy(entry->textArea, source.textArea, area);
  for (char *StemSourceEntry::*slot : slots) {
    if (source.*slot != nullptr) entry->*slot = entry->textArea + (source.*slot - source.textArea);
  }
  entry->num0 = source.num0;
  entry->num2 = source.num2;
  entry->num9 = source.num9;
  entry->num11 = source.num11;
  entry->num12 = source.num12;
  entry->num13 = source.num13;
  return entry;
}

// The records of the subtree at node, in headword order, copied into
// dictionary through its own operations, as the loader adds a file's.
void CopyRecords(SystemDictionary &dictionary, const DictTreeNode *node) {
  if (node == nullptr) return;
  CopyRecords(dictionary, node->left);
  const auto *source = static_cast<const HeadwordRecord *>(node->item);
  const auto length = static_cast<std::uint32_t>(std::strlen(source->headword));
  HeadwordRecord *record = dictionary.NewRecord(length);
  ASSERT_NE(record, nullptr);
  std::memcpy(record->headword, source->headword, length);
  bool inserted = false;
  ASSERT_EQ(dictionary.FindOrInsert(record, &inserted), record);
  StemSourceEntry **tail = &record->entries;
  for (const StemSourceEntry *e = source->entries; e != nullptr; e = e->next) {
    *tail = CopyEntry(dictionary, *e);
    ASSERT_NE(*tail, nullptr);
    tail = &(*tail)->next;
  }
  CopyRecords(dictionary, node->right);
}

// A host's own compare callback, for the tree the host builds node by node.
std::int32_t KIVDICT_CALL HostCompare(const void *item, const void *key) {
  const int c = std::strcmp(static_cast<const HeadwordRecord *>(item)->headword,
                            static_cast<const HeadwordRecord *>(key)->headword);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
void KIVDICT_CALL HostFreeNothing(void *) {}

// A three-node tree laid out by hand the way the public header describes it:
// "Mitte" at the root, "Anfang" left, "Zebra" right.
class HandBuiltTree {
 public:
  HandBuiltTree()
      : items_{MakeHeadword("Mitte", {{.num0 = 1}}), MakeHeadword("Anfang", {{.num0 = 2}}),
               MakeHeadword("Zebra", {{.num0 = 3}})} {
    left_ = {items_[1], KIVDICT_BALANCE_EVEN, nullptr, nullptr};
    right_ = {items_[2], KIVDICT_BALANCE_EVEN, nullptr, nullptr};
    root_ = {items_[0], KIVDICT_BALANCE_EVEN, &left_, &right_};
    tree_ = {HostCompare, HostFreeNothing, 3, 0, &root_};
  }
  ~HandBuiltTree() {
    for (HeadwordRecord *item : items_) HeadwordRecord_Free(item);
  }
  HandBuiltTree(const HandBuiltTree &) = delete;
  HandBuiltTree &operator=(const HandBuiltTree &) = delete;
  DictTree *tree() { return &tree_; }

 private:
  HeadwordRecord *items_[3];
  DictTreeNode root_{}, left_{}, right_{};
  DictTree tree_{};
};

// A chain of host handles, each pointing to the given tree (or none).
class Chain {
 public:
  explicit Chain(std::initializer_list<DictTree *> trees) : handles_(trees.size()) {
    std::size_t i = 0;
    for (DictTree *tree : trees) {
      std::memset(&handles_[i], 0x5C, sizeof(DictHandle));  // reserved words are not read
      handles_[i].tree = tree;
      handles_[i].next = i + 1 < trees.size() ? &handles_[i + 1] : nullptr;
      ++i;
    }
  }
  const DictHandle *first() const { return handles_.data(); }

 private:
  std::vector<DictHandle> handles_;
};

struct Answer {
  KivDictStatus status;
  std::uint32_t count;
};

template <std::size_t S>
std::string FieldText(const char (&field)[S]) {
  return std::string(field, strnlen(field, S));
}
template <std::size_t S>
std::string FieldBytes(const char (&field)[S]) {
  return std::string(field, S);
}

class StemSourceLookupTest : public testing::Test {
 protected:
  void TearDown() override {
    Mem_FailAt(0);
    DictDB_CleanUpSysDict();
  }

  // Makes the records of tree the system dictionary, built through its own
  // operations as the loader builds it from a file.
  static void LoadSystemDictionary(const IndexTree &tree) {
    SystemDictionary &dictionary = SysDict_Instance();
    ASSERT_TRUE(dictionary.BeginFile());
    CopyRecords(dictionary, tree.tree()->root);
    ASSERT_TRUE(dictionary.EndFile());
  }

  // Looks word up into a fresh array of `size` sentinel-filled records with a
  // capacity of `capacity`.
  Answer Lookup(const char *word, const DictHandle *handle, std::uint32_t capacity,
                std::size_t size = 8) {
    records_.assign(size, StemSourceRecord{});
    std::memset(records_.data(), kSentinel, size * sizeof(StemSourceRecord));
    std::uint32_t count = capacity;
    // The third and fourth arguments are not read, whatever they hold.
    const KivDictStatus status = SQLDictDB_GetAllDEStemSourceEntries(
        word, handle, INT32_MIN, -1, size == 0 ? nullptr : records_.data(), &count);
    return {status, count};
  }

  const StemSourceRecord &record(std::size_t i) const { return records_.at(i); }

  // The gaps and spare of every record, and every byte of the records from
  // `filled` on, still hold the sentinel.
  void ExpectUntouchedBeyond(std::size_t filled) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const auto *bytes = reinterpret_cast<const unsigned char *>(&records_[i]);
      for (std::size_t at = 0; at < sizeof(StemSourceRecord); ++at) {
        const bool gap = at == 467 || at == 1238 || at == 1239 || at >= 1244;
        if (gap || i >= filled) {
          ASSERT_EQ(bytes[at], kSentinel) << "record " << i << " byte " << at;
        }
      }
    }
  }

  std::vector<StemSourceRecord> records_;
};

// Grüße in the host code page and in UTF-8.
const std::string kWordHost = "Gr\x81\xE1"
                              "e";
const std::string kWordUtf8 = "Gr\xC3\xBC\xC3\x9F"
                              "e";

TEST_F(StemSourceLookupTest, MissingArgumentsWriteNothing) {
  IndexTree host;
  host.Add("Haus", {{.num0 = 1}});
  const Chain chain{host.tree()};
  struct Case {
    const char *word;
    const DictHandle *handle;
    bool withCount;
    KivDictStatus status;
  };
  const Case cases[] = {
      {nullptr, chain.first(), true, KIVDICT_E_ARGUMENT},
      {"Haus", chain.first(), false, KIVDICT_E_ARGUMENT},
      {"Haus", nullptr, true, KIVDICT_E_NO_HANDLE},
      {nullptr, nullptr, true, KIVDICT_E_ARGUMENT},  // the word is tested first
      {nullptr, nullptr, false, KIVDICT_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    std::vector<StemSourceRecord> records(2);
    std::memset(records.data(), kSentinel, records.size() * sizeof(StemSourceRecord));
    std::uint32_t count = 2;
    EXPECT_EQ(SQLDictDB_GetAllDEStemSourceEntries(c.word, c.handle, 0, 0, records.data(),
                                                  c.withCount ? &count : nullptr),
              c.status);
    EXPECT_EQ(count, 2u);
    const auto *bytes = reinterpret_cast<const unsigned char *>(records.data());
    for (std::size_t i = 0; i < records.size() * sizeof(StemSourceRecord); ++i) {
      ASSERT_EQ(bytes[i], kSentinel) << "byte " << i;
    }
  }
}

TEST_F(StemSourceLookupTest, BothPassesInOneAnswer) {
  // The chain: a hand-built tree without the word, a handle without a tree,
  // the dictionary that has it (UTF-8), and one more that has it too but is
  // never reached. The system dictionary has it in the host code page.
  HandBuiltTree first;
  IndexTree third, fourth, system;
  third.Add(kWordUtf8, {{.num0 = 0x11223344,
                         .text1 = "Stra\xC3\x9F"
                                  "e",
                         .num2 = 0x00010002,
                         .text4 = "a'|'b",
                         .text7 = "\xE2\x82\xAC",
                         .num9 = 0xFFFF0009,
                         .text10 = "zehn",
                         .num11 = 11,
                         .num12 = 0x0007000C,
                         .num13 = 13,
                         .text14 = "\xC5\x93"},
                        {.num0 = 2,
                         .text1 = "b1",
                         .text3 = "b3",
                         .text4 = "b4",
                         .text5 = "b5",
                         .text6 = "b'|'6",
                         .text7 = "b7",
                         .text8 = "b8",
                         .text14 = "b14"}});
  third.Add("Haus", {{.num0 = 99}});
  fourth.Add(kWordUtf8, {{.num0 = 98}});
  system.Add(kWordHost, {{.num0 = 3,
                          .text1 = "Stra\xE1"
                                   "e",
                          .text5 = "\xC3\xA9",  // host code page bytes, not UTF-8
                          .text7 = "x'|'y"}});
  LoadSystemDictionary(system);
  const Chain chain{first.tree(), nullptr, third.tree(), fourth.tree()};

  const Answer answer = Lookup(kWordHost.c_str(), chain.first(), 8);
  EXPECT_EQ(answer.status, KIVDICT_OK);
  ASSERT_EQ(answer.count, 3u);

  // From the chain, converted back to the host code page.
  const StemSourceRecord &a = record(0);
  EXPECT_EQ(a.num0, 0x11223344u);
  EXPECT_EQ(FieldText(a.headword), kWordHost);
  EXPECT_EQ(FieldText(a.text1), "Stra\xE1"
                                "e");
  EXPECT_EQ(a.num2, 0x0002);
  EXPECT_EQ(FieldText(a.text4), "a'||'b");
  EXPECT_EQ(FieldText(a.text7), "\xD5");
  EXPECT_EQ(FieldText(a.text14), "\xBB");
  EXPECT_EQ(a.num9, 0x0009);
  EXPECT_EQ(a.num12, 0x000C);
  EXPECT_EQ(a.reserved1, 0u);
  EXPECT_EQ(a.reserved2, 0u);
  EXPECT_EQ(a.reserved3, 0u);
  // Absent texts: only the first byte is written.
  for (const std::string &field : {FieldBytes(a.text3), FieldBytes(a.text5), FieldBytes(a.text6),
                                   FieldBytes(a.text8)}) {
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(field.find_first_not_of(static_cast<char>(kSentinel), 1), std::string::npos);
  }

  const StemSourceRecord &b = record(1);
  EXPECT_EQ(b.num0, 2u);
  EXPECT_EQ(FieldText(b.headword), kWordHost);
  EXPECT_EQ(FieldText(b.text1), "b1");
  EXPECT_EQ(FieldText(b.text3), "b3");
  EXPECT_EQ(FieldText(b.text4), "b4");
  EXPECT_EQ(FieldText(b.text5), "b5");
  EXPECT_EQ(FieldText(b.text6), "b'||'6");
  EXPECT_EQ(FieldText(b.text7), "b7");
  EXPECT_EQ(FieldText(b.text8), "b8");
  EXPECT_EQ(FieldText(b.text14), "b14");
  EXPECT_EQ(b.num2, 0);
  EXPECT_EQ(b.num9, 0);
  EXPECT_EQ(b.num12, 0);

  // From the system dictionary, texts as stored.
  const StemSourceRecord &c = record(2);
  EXPECT_EQ(c.num0, 3u);
  EXPECT_EQ(FieldText(c.headword), kWordHost);
  EXPECT_EQ(FieldText(c.text1), "Stra\xE1"
                                "e");
  EXPECT_EQ(FieldText(c.text5), "\xC3\xA9");
  EXPECT_EQ(FieldText(c.text7), "x'||'y");
  ExpectUntouchedBeyond(3);
}

TEST_F(StemSourceLookupTest, WhereTheChainEndsAndWhatTheSystemDictionaryAdds) {
  // A found headword with no entries ends the walk; the system dictionary is
  // still searched.
  {
    IndexTree empty, later, system;
    empty.Add("Haus", {});
    later.Add("Haus", {{.num0 = 1}});
    system.Add("Haus", {{.num0 = 2}});
    LoadSystemDictionary(system);
    const Chain chain{empty.tree(), later.tree()};
    const Answer answer = Lookup("Haus", chain.first(), 8);
    EXPECT_EQ(answer.status, KIVDICT_OK);
    ASSERT_EQ(answer.count, 1u);
    EXPECT_EQ(record(0).num0, 2u);
    ExpectUntouchedBeyond(1);
    DictDB_CleanUpSysDict();
  }
  // A lone handle with neither tree nor next: the system dictionary alone.
  {
    IndexTree system;
    system.Add("Haus", {{.num0 = 2}});
    LoadSystemDictionary(system);
    const Chain chain{nullptr};
    const Answer answer = Lookup("Haus", chain.first(), 8);
    EXPECT_EQ(answer.status, KIVDICT_OK);
    ASSERT_EQ(answer.count, 1u);
    EXPECT_EQ(record(0).num0, 2u);
    DictDB_CleanUpSysDict();
  }
  // No system dictionary: the chain alone. A word found nowhere: count 0.
  // The empty word finds only the empty headword.
  {
    IndexTree host;
    host.Add("Haus", {{.num0 = 1}}).Add("", {{.num0 = 5}});
    const Chain chain{host.tree()};
    Answer answer = Lookup("Haus", chain.first(), 8);
    EXPECT_EQ(answer.status, KIVDICT_OK);
    ASSERT_EQ(answer.count, 1u);
    EXPECT_EQ(record(0).num0, 1u);

    answer = Lookup("Maus", chain.first(), 8);
    EXPECT_EQ(answer.status, KIVDICT_OK);
    EXPECT_EQ(answer.count, 0u);
    ExpectUntouchedBeyond(0);

    answer = Lookup("", chain.first(), 8);
    EXPECT_EQ(answer.status, KIVDICT_OK);
    ASSERT_EQ(answer.count, 1u);
    EXPECT_EQ(record(0).num0, 5u);
  }
}

TEST_F(StemSourceLookupTest, CountProtocol) {
  struct Case {
    int chainEntries;  // -1: the chain does not have the word
    int systemEntries;
    std::uint32_t capacity;
    KivDictStatus status;
    std::uint32_t count;
  };
  const Case cases[] = {
      {3, 0, 2, KIVDICT_E_ARGUMENT, 3},  // the third entry does not fit
      {3, 0, 3, KIVDICT_OK, 3},
      {1, 0, 0, KIVDICT_E_ARGUMENT, 1},  // no array at all
      {-1, 0, 0, KIVDICT_OK, 0},
      {2, 2, 3, KIVDICT_E_ARGUMENT, 4},  // overflow in the second pass
      {2, 2, 4, KIVDICT_OK, 4},
      {2, 2, 1, KIVDICT_E_ARGUMENT, 2},  // overflow in the first pass ends it all
      {-1, 2, 1, KIVDICT_E_ARGUMENT, 2},
      {0, 2, 2, KIVDICT_OK, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "chain " << c.chainEntries << ", system "
                                    << c.systemEntries << ", capacity " << c.capacity);
    IndexTree host, system;
    std::vector<Entry> chainEntries, systemEntries;
    for (int i = 0; i < c.chainEntries; ++i) chainEntries.push_back({.num0 = 100u + i});
    for (int i = 0; i < c.systemEntries; ++i) systemEntries.push_back({.num0 = 200u + i});
    host.Add(c.chainEntries < 0 ? "Maus" : "Haus", chainEntries);
    system.Add("Haus", systemEntries);
    LoadSystemDictionary(system);
    const Chain chain{host.tree()};

    const Answer answer = Lookup("Haus", chain.first(), c.capacity, c.capacity);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.count, c.count);
    // The records filled are the entries in list order, the chain's first.
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < c.chainEntries; ++i) expected.push_back(100u + i);
    for (int i = 0; i < c.systemEntries; ++i) expected.push_back(200u + i);
    const std::size_t filled = std::min<std::size_t>(c.capacity, expected.size());
    for (std::size_t i = 0; i < filled; ++i) EXPECT_EQ(record(i).num0, expected[i]);
    ExpectUntouchedBeyond(filled);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(StemSourceLookupTest, TextsAreCutToTheirFieldsAndEscapedWithinThem) {
  // The system dictionary pass copies without conversion, so the fields show
  // the copy and the escape alone.
  const std::string oneTriple254 = "'|'" + std::string(251, 'a') + "tail";
  const std::string twoTriples254 = "'|''|'" + std::string(248, 'b') + "tail";
  const std::string oneTriple79 = std::string(76, 'c') + "'|'tail";
  const std::string twoTriples79 = "'|'" + std::string(73, 'd') + "'|'tail";
  IndexTree system;
  system.Add("Haus", {{.text1 = std::string(300, 'x'),
                       .text4 = oneTriple254,
                       .text5 = "p'|'q",  // not an escaped field
                       .text6 = twoTriples254,
                       .text7 = oneTriple79,
                       .text14 = std::string(198, 'y')},
                      {.text4 = twoTriples254, .text7 = twoTriples79}});
  LoadSystemDictionary(system);
  const Chain chain{nullptr};
  const Answer answer = Lookup("Haus", chain.first(), 2);
  ASSERT_EQ(answer.status, KIVDICT_OK);
  ASSERT_EQ(answer.count, 2u);

  const StemSourceRecord &r = record(0);
  // Cut after S - 2 bytes, then zeros to the field's end.
  EXPECT_EQ(FieldBytes(r.text1), std::string(199, 'x') + std::string(2, '\0'));
  EXPECT_EQ(FieldBytes(r.text14), std::string(198, 'y') + std::string(3, '\0'));
  EXPECT_EQ(FieldBytes(r.headword), "Haus" + std::string(57, '\0'));
  EXPECT_EQ(FieldText(r.text5), "p'|'q");
  // One triple in a full copy still fits: 255 bytes and the terminator.
  EXPECT_EQ(FieldBytes(r.text4), "'||'" + std::string(251, 'a') + '\0');
  EXPECT_EQ(FieldBytes(r.text7), std::string(76, 'c') + "'||'" + '\0');
  // Two would not: the copy stays as it was.
  EXPECT_EQ(FieldBytes(r.text6), twoTriples254.substr(0, 254) + std::string(2, '\0'));
  const StemSourceRecord &s = record(1);
  EXPECT_EQ(FieldBytes(s.text4), twoTriples254.substr(0, 254) + std::string(2, '\0'));
  EXPECT_EQ(FieldBytes(s.text7), twoTriples79.substr(0, 79) + std::string(2, '\0'));
  ExpectUntouchedBeyond(2);
}

TEST_F(StemSourceLookupTest, SystemRecordsEqualTheChainsAtEveryTextLength) {
  // The system pass reads its texts in blocks and words up to what their
  // blocks allow, the handle pass through the C library: for ASCII texts,
  // which the handle pass's conversion leaves as they are, both give the
  // same records. Every length from empty to beyond the widest field, for a
  // text in the middle of its entry's area and for the last one (with an
  // escape near its end), and headwords up to beyond their field.
  for (std::size_t n = 0; n <= 260; ++n) {
    SCOPED_TRACE(n);
    std::string text(n, 'x');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i * 7 + n) % 26);
    // An apostrophe, bar, apostrophe within the last few bytes.
    if (n >= 3) text.replace(n > 8 ? n - 3 - n % 5 : n - 3, 3, "'|'");
    const std::string headword = "w" + text.substr(0, n % 70);
    IndexTree tree;
    tree.Add(headword, {{.num0 = static_cast<std::uint32_t>(n),
                         .text1 = text, .text3 = text, .text4 = text, .text5 = text,
                         .text6 = text, .text7 = text, .text8 = text, .text10 = text,
                         .text14 = text},
                        {.text1 = text, .text7 = text},
                        {.text4 = text + "z"},
                        {.text3 = text, .text8 = text + "'|'"}});
    LoadSystemDictionary(tree);
    const Chain chain{tree.tree()};
    const Answer answer = Lookup(headword.c_str(), chain.first(), 8);
    ASSERT_EQ(answer.status, KIVDICT_OK);
    ASSERT_EQ(answer.count, 8u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(std::memcmp(&record(i), &record(i + 4), sizeof(StemSourceRecord)), 0)
          << "entry " << i;
    }
    DictDB_CleanUpSysDict();
  }
}

TEST_F(StemSourceLookupTest, ChainTextsCutInsideASequenceStayAsTheFailedConversionLeavesThem) {
  std::string eAcute30;
  for (int i = 0; i < 30; ++i) eAcute30 += "\xC3\xA9";
  IndexTree host;
  host.Add("Haus", {{.text3 = eAcute30, .text5 = std::string(60, 'z') + "\xC3\xA9"}});
  const Chain chain{host.tree()};
  const Answer answer = Lookup("Haus", chain.first(), 1);
  ASSERT_EQ(answer.status, KIVDICT_OK);
  ASSERT_EQ(answer.count, 1u);
  // The copy is 29 whole characters and a lone lead byte: the 29 convert,
  // everything behind them keeps the copied bytes.
  std::string expected = eAcute30.substr(0, 59) + std::string(2, '\0');
  expected.replace(0, 29, std::string(29, '\x82'));
  EXPECT_EQ(FieldBytes(record(0).text3), expected);
  // A cut before a sequence converts cleanly.
  EXPECT_EQ(FieldText(record(0).text5), std::string(49, 'z'));
  ExpectUntouchedBeyond(1);
}

TEST_F(StemSourceLookupTest, LongWordsUseAHeapKey) {
  const std::string word(300, 'a');
  IndexTree host, system;
  host.Add(word, {{.num0 = 1}});
  system.Add(word, {{.num0 = 2}});
  LoadSystemDictionary(system);
  const Chain chain{host.tree()};
  const Answer answer = Lookup(word.c_str(), chain.first(), 2);
  EXPECT_EQ(answer.status, KIVDICT_OK);
  ASSERT_EQ(answer.count, 2u);
  EXPECT_EQ(record(0).num0, 1u);
  EXPECT_EQ(record(1).num0, 2u);
  EXPECT_EQ(FieldBytes(record(1).headword), std::string(59, 'a') + std::string(2, '\0'));
}

TEST_F(StemSourceLookupTest, OutOfMemoryForTheKeyWritesNothing) {
  IndexTree host;
  const std::string longWord(300, 'a');
  host.Add("Haus", {{.num0 = 1}}).Add(longWord, {{.num0 = 2}});
  const Chain chain{host.tree()};
  struct Case {
    const char *word;
    std::uint64_t failingAllocation;  // 1: the UTF-8 form, 2: the heap key
  };
  for (const Case &c : {Case{"Haus", 1}, Case{longWord.c_str(), 1}, Case{longWord.c_str(), 2}}) {
    SCOPED_TRACE(testing::Message() << std::strlen(c.word) << " bytes, allocation "
                                    << c.failingAllocation);
    Mem_FailAt(c.failingAllocation);
    const Answer answer = Lookup(c.word, chain.first(), 2, 2);
    Mem_FailAt(0);
    EXPECT_EQ(answer.status, KIVDICT_E_ARGUMENT);
    EXPECT_EQ(answer.count, 2u);
    ExpectUntouchedBeyond(0);
  }
}

}  // namespace
}  // namespace kivdict
