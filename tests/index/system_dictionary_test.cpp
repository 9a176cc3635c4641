// The system dictionary's operations without a file, on dictionaries of the
// test's own: records found or inserted once, answers alike from the hash
// and from the tree, a first file abandoned without a trace, blocks given
// back newest first, and Release back to the empty state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "index/headword_hash.h"
#include "index/index.h"
#include "index/system_dictionary.h"

namespace kivdict {
namespace {

class SystemDictionaryTest : public ::testing::Test {
 protected:
  void TearDown() override { dictionary_.Release(); }

  // A record of headword with one entry per id, as a loader adds it; the
  // record that the dictionary holds for the headword.
  HeadwordRecord *Add(const std::string &headword, const std::vector<std::uint32_t> &ids) {
    HeadwordRecord *record = dictionary_.NewRecord(static_cast<std::uint32_t>(headword.size()));
    EXPECT_NE(record, nullptr);
    if (record == nullptr) return nullptr;
    std::memcpy(record->headword, headword.data(), headword.size());
    bool inserted = false;
    HeadwordRecord *target = dictionary_.FindOrInsert(record, &inserted);
    EXPECT_NE(target, nullptr);
    if (target == nullptr) return nullptr;
    if (!inserted) dictionary_.Drop(record);
    StemSourceEntry **tail = &target->entries;
    while (*tail != nullptr) tail = &(*tail)->next;
    for (std::uint32_t id : ids) {
      StemSourceEntry *entry = dictionary_.NewEntry(0);
      EXPECT_NE(entry, nullptr);
      if (entry == nullptr) break;
      entry->num0 = id;
      *tail = entry;
      tail = &entry->next;
    }
    return target;
  }

  // The ids of the entries that Find gives for word, or "-" when it finds
  // no record.
  std::string Ids(const std::string &word) const {
    const HeadwordRecord *record = dictionary_.Find(word.c_str(), word.size());
    if (record == nullptr) return "-";
    std::string ids;
    for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) {
      ids += (ids.empty() ? "" : ",") + std::to_string(e->num0);
    }
    return ids;
  }

  bool Empty() const {
    return dictionary_.handle() == nullptr && dictionary_.tree() == nullptr &&
           dictionary_.headwords() == nullptr && dictionary_.nodes().chunkBytes == 0 &&
           dictionary_.records().chunkBytes == 0 && dictionary_.resourceNumber() == 0 &&
           dictionary_.resourceName() == nullptr && dictionary_.resourceDescription() == nullptr;
  }

  SystemDictionary dictionary_;
};

TEST_F(SystemDictionaryTest, RecordsMergeByHeadwordAndAnswerAlikeFromTheHashAndTheTree) {
  ASSERT_TRUE(dictionary_.BeginFile());
  HeadwordRecord *haus = Add("Haus", {1, 2});
  Add("Boot", {3});
  EXPECT_EQ(Add("Haus", {4}), haus);
  Add("Zelt", {});
  ASSERT_TRUE(dictionary_.EndFile());

  ASSERT_NE(dictionary_.handle(), nullptr);
  EXPECT_EQ(dictionary_.handle()->tree, dictionary_.tree());
  EXPECT_EQ(dictionary_.handle()->next, nullptr);
  EXPECT_EQ(dictionary_.tree()->count, 3u);
  EXPECT_EQ(HeadwordHash_Count(dictionary_.headwords()), 3u);
  const std::vector<std::string> words = {"Haus", "Boot", "Zelt", "Hau", "Hausx", ""};
  const std::vector<std::string> expected = {"1,2,4", "3", "", "-", "-", "-"};
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Ids(words[i]), expected[i]) << words[i];

  dictionary_.DropHeadwordHash();
  EXPECT_EQ(dictionary_.headwords(), nullptr);
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Ids(words[i]), expected[i]) << words[i];

  // A later file keeps to the tree: a new hash would lack what came before.
  ASSERT_TRUE(dictionary_.BeginFile());
  Add("Maus", {5});
  ASSERT_TRUE(dictionary_.EndFile());
  EXPECT_EQ(dictionary_.headwords(), nullptr);
  EXPECT_EQ(Ids("Maus"), "5");

  dictionary_.Release();
  EXPECT_TRUE(Empty());
  EXPECT_EQ(Ids("Haus"), "-");
}

TEST_F(SystemDictionaryTest, AnAbandonedFirstFileLeavesNothingAndALaterOneKeepsTheDictionary) {
  ASSERT_TRUE(dictionary_.BeginFile());
  Add("Haus", {1});
  dictionary_.AbandonFile();
  EXPECT_TRUE(Empty());

  ASSERT_TRUE(dictionary_.BeginFile());
  Add("Boot", {2});
  ASSERT_TRUE(dictionary_.EndFile());
  const DictHandle *handle = dictionary_.handle();
  ASSERT_TRUE(dictionary_.BeginFile());
  dictionary_.AbandonFile();
  EXPECT_EQ(dictionary_.handle(), handle);
  EXPECT_EQ(Ids("Boot"), "2");
  EXPECT_EQ(Ids("Haus"), "-");
}

TEST_F(SystemDictionaryTest, TheNewestBlocksAreGivenBackInPlace) {
  ASSERT_TRUE(dictionary_.BeginFile());
  Add("Haus", {1});
  // A record with the entries read for it, all given back: the next record
  // takes their room.
  const ArenaMark mark = dictionary_.Mark();
  HeadwordRecord *rejected = dictionary_.NewRecord(4);
  ASSERT_NE(rejected, nullptr);
  ASSERT_NE(dictionary_.NewEntry(100), nullptr);
  dictionary_.DropSince(mark);
  EXPECT_EQ(dictionary_.NewRecord(4), rejected);
  dictionary_.Drop(rejected);
  // An entry shrunk to its texts: the next block follows right behind them.
  StemSourceEntry *roomy = dictionary_.NewEntry(400);
  ASSERT_NE(roomy, nullptr);
  dictionary_.TrimEntry(roomy, 5);
  const auto *next = reinterpret_cast<const unsigned char *>(dictionary_.NewEntry(0));
  EXPECT_EQ(next, reinterpret_cast<const unsigned char *>(roomy) +
                      Arena_Footprint(StemSourceEntry_BlockSize(5)));
  ASSERT_TRUE(dictionary_.EndFile());
  EXPECT_EQ(Ids("Haus"), "1");
}

TEST_F(SystemDictionaryTest, ResourcesMergeAndGoWithTheRelease) {
  const auto text = [](const char *s) {
    char *copy = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(copy, s);
    return copy;
  };
  dictionary_.MergeResources(3, text("A"), nullptr);
  dictionary_.MergeResources(2, text(""), text("a"));
  dictionary_.MergeResources(1, text("B"), text("b"));
  EXPECT_EQ(dictionary_.resourceNumber(), 3u);
  EXPECT_STREQ(dictionary_.resourceName(), "A + B");
  EXPECT_STREQ(dictionary_.resourceDescription(), "a - b");
  dictionary_.Release();
  EXPECT_TRUE(Empty());
}

}  // namespace
}  // namespace kivdict
