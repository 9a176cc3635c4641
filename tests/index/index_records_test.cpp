// The index records: headword comparison, the block shapes of records and
// entries, and their release.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "index/index.h"

namespace kivdict {
namespace {

// Copies the characters without a terminator: the block is zero-filled and has four bytes beyond
// the text, so the headword still reads as a C string. The caller owns the record until a tree
// takes it.
HeadwordRecord *MakeRecord(const std::string &text) {
  HeadwordRecord *record = HeadwordRecord_Allocate(static_cast<std::uint32_t>(text.size()));
  std::memcpy(record->headword, text.data(), text.size());
  return record;
}

struct CompareCase {
  std::string a;
  std::string b;
  int expected;
};

TEST(HeadwordRecordTest, CompareIsUnsignedBytewise) {
  const std::vector<CompareCase> cases = {
      {"Haus", "Hausboot", -1},
      {"Hausboot", "Haus", 1},
      {"Haus", "Haus", 0},
      {"", "", 0},
      {"", "a", -1},
      {"\x84rger", "zebra", 1},  // 0x84 is above 'z' (0x7A)
      {"Zebra", "apfel", -1},    // upper case before lower case
      {"\xE1", "\x7F", 1},
  };
  for (const CompareCase &c : cases) {
    HeadwordRecord *a = MakeRecord(c.a);
    HeadwordRecord *b = MakeRecord(c.b);
    // Pins the exact values -1, 0 and 1, not just the sign.
    EXPECT_EQ(HeadwordRecord_Compare(a, b), c.expected) << c.a << " vs " << c.b;
    HeadwordRecord_Free(a);
    HeadwordRecord_Free(b);
  }
}

TEST(HeadwordRecordTest, KeysWithDifferentEntryWordsFindTheSameRecord) {
  DictTree *tree = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
  for (const char *w : {"Haus", "Baum", "Zug", "Apfel"}) {
    ASSERT_EQ(DictTree_Insert(tree, MakeRecord(w)), 1);
  }
  HeadwordRecord *found = nullptr;
  // Null, all ones and an arbitrary pattern stand in for the key's entry pointer; a comparison
  // that looked beyond the headword would miss the record or find another.
  for (std::uintptr_t junk : {std::uintptr_t{0}, ~std::uintptr_t{0}, std::uintptr_t{0x12345678}}) {
    HeadwordRecord *key = MakeRecord("Haus");
    std::memcpy(&key->entries, &junk, sizeof junk);
    auto *hit = static_cast<HeadwordRecord *>(DictTree_Find(tree, key));
    ASSERT_NE(hit, nullptr);
    if (found == nullptr) found = hit;
    EXPECT_EQ(hit, found);
    // HeadwordRecord_Free releases the entry list too, so the junk must go first or it would be
    // followed as a pointer.
    key->entries = nullptr;
    HeadwordRecord_Free(key);
  }
  // The record still belongs to the tree, so it is read before the tree is destroyed.
  EXPECT_STREQ(found->headword, "Haus");
  DictTree_Destroy(tree);
}

TEST(HeadwordRecordTest, BlockSizesFollowTheRecordLayout) {
  EXPECT_EQ(HeadwordRecord_BlockSize(0), offsetof(HeadwordRecord, headword) + 4);
  EXPECT_EQ(HeadwordRecord_BlockSize(5), offsetof(HeadwordRecord, headword) + 9);
  EXPECT_EQ(StemSourceEntry_BlockSize(0), offsetof(StemSourceEntry, textArea) + 4);
  EXPECT_EQ(StemSourceEntry_BlockSize(100), offsetof(StemSourceEntry, textArea) + 104);
  // The literal sizes hold only with 4-byte pointers: 4 + 5 + 4 = 13 for the record.
  if (sizeof(void *) == 4) {
    EXPECT_EQ(HeadwordRecord_BlockSize(5), 13u);  // L + 8
    EXPECT_EQ(StemSourceEntry_BlockSize(100), 176u);  // 72 + S + 4
    // Sizes that would wrap a 32-bit size_t are refused.
    EXPECT_EQ(HeadwordRecord_BlockSize(0xFFFFFFFFu), 0u);
    // The smallest text size that wraps: 0xFFFFFFB4 + 72 + 4 is exactly 2^32, which leaves 0 in 32
    // bits.
    EXPECT_EQ(StemSourceEntry_BlockSize(0xFFFFFFB4u), 0u);
    EXPECT_EQ(HeadwordRecord_Allocate(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(StemSourceEntry_Allocate(0xFFFFFFFFu), nullptr);
  }
}

TEST(HeadwordRecordTest, AllocatedBlocksAreZeroFilled) {
  StemSourceEntry *entry = StemSourceEntry_Allocate(9);
  ASSERT_NE(entry, nullptr);
  const auto *bytes = reinterpret_cast<const unsigned char *>(entry);
  // Covers the whole block, links and the four spare bytes included; other code here relies on
  // this for null links and terminated texts.
  for (std::size_t i = 0; i < StemSourceEntry_BlockSize(9); ++i) ASSERT_EQ(bytes[i], 0) << i;
  StemSourceEntry_FreeList(entry);

  HeadwordRecord *record = HeadwordRecord_Allocate(3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entries, nullptr);
  bytes = reinterpret_cast<const unsigned char *>(record);
  for (std::size_t i = 0; i < HeadwordRecord_BlockSize(3); ++i) ASSERT_EQ(bytes[i], 0) << i;
  HeadwordRecord_Free(record);
}

TEST(HeadwordRecordTest, FreeReleasesTheRecordAndEveryEntry) {
  for (int entries : {0, 1, 3, 1000}) {
    HeadwordRecord *record = MakeRecord("Haus");
    // Points at the link to fill next, so entries are appended in order and the last one's zeroed
    // next ends the list.
    StemSourceEntry **tail = &record->entries;
    for (int i = 0; i < entries; ++i) {
      *tail = StemSourceEntry_Allocate(4);
      tail = &(*tail)->next;
    }
    // Read after the list is built, so that only the release below is counted: 3 entries give 4
    // frees, and none gives 1.
    const std::uint64_t before = Mem_FreeCount();
    HeadwordRecord_Free(record);
    EXPECT_EQ(Mem_FreeCount() - before, static_cast<std::uint64_t>(entries) + 1) << entries;
  }
}

}  // namespace
}  // namespace kivdict
