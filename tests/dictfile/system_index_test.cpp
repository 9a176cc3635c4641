// The system dictionary's own blocks: the loader keeps the tree it builds in
// arenas (a record followed by the entries read with it, an entry no larger
// than its texts), every headword of the tree in the hash, and clean-up
// gives all of it back. Lookups answer alike from the hash and from the
// tree, a lost hash stays lost, and a dictionary built in memory through the
// same operations takes a file's records like one that a file began.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "common/allocator.h"
#include "common/arena.h"
#include "dictfile/dict_file_loader.h"
#include "index/headword_hash.h"
#include "index/index.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

DictSourceEntry Entry(std::uint32_t id, const std::string &text1, const std::string &text4 = "") {
  DictSourceEntry entry;
  entry.num0 = id;
  entry.text1 = text1;
  if (!text4.empty()) entry.text4 = text4;
  return entry;
}

void Walk(const DictTreeNode *node, std::vector<const DictTreeNode *> &nodes) {
  if (node == nullptr) return;
  Walk(node->left, nodes);
  nodes.push_back(node);
  Walk(node->right, nodes);
}

std::vector<const DictTreeNode *> Nodes() {
  std::vector<const DictTreeNode *> nodes;
  const DictHandle *handle = SysDict_Instance().handle();
  if (handle != nullptr && handle->tree != nullptr) Walk(handle->tree->root, nodes);
  return nodes;
}

// Every record of the system dictionary looked up through the export, and
// a few words that are not there: status, count and record bytes.
std::vector<std::string> Answers(const std::vector<std::string> &words) {
  std::vector<std::string> answers;
  DictHandle none{};
  for (const std::string &word : words) {
    std::vector<StemSourceRecord> records(8);
    std::memset(records.data(), 0x5C, records.size() * sizeof records[0]);
    std::uint32_t count = 8;
    const KivDictStatus status =
        SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), &none, 0, 0, records.data(), &count);
    answers.push_back(std::to_string(status) + "/" + std::to_string(count) + "/" +
                      std::string(reinterpret_cast<const char *>(records.data()),
                                  count * sizeof records[0]));
  }
  return answers;
}

class SystemIndexTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Mem_FailAt(0);
    DictDB_CleanUpSysDict();
  }
  std::string Write(const DictSource &source) {
    const std::string path = dir_.File("f" + std::to_string(files_++) + ".kdd");
    EXPECT_TRUE(DictSource_WriteFile(path, source));
    return path;
  }
  test::ScratchDir dir_;
  int files_ = 0;
};

TEST_F(SystemIndexTest, TheLoaderKeepsItsTreeInArenasAndItsHeadwordsInTheHash) {
  DictSource first;
  first.records.push_back({"Haus", true, {Entry(1, "eins"), Entry(2, "zwei", "a'|'b")}});
  first.records.push_back({"Boot", true, {Entry(3, "drei")}});
  DictSourceEntry roomy = Entry(4, "vier");
  roomy.textAreaSize = 400;  // far more room than its texts take
  first.records.push_back({"Maus", true, {roomy, Entry(5, "fuenf")}});
  DictSource second;
  second.records.push_back({"Haus", true, {Entry(6, "sechs")}});
  second.records.push_back({"Zelt", true, {}});
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), Write(first).c_str()), 0);
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), Write(second).c_str()), 0);

  const SystemDictionary &blocks = SysDict_Instance();
  ASSERT_NE(blocks.handle(), nullptr);
  const DictTree *tree = blocks.handle()->tree;
  EXPECT_EQ(tree, blocks.tree());
  EXPECT_EQ(tree->compare, HeadwordRecord_Compare);
  EXPECT_EQ(tree->freeItem, HeadwordRecord_Free);
  ASSERT_NE(blocks.headwords(), nullptr);
  EXPECT_EQ(HeadwordHash_Count(blocks.headwords()), tree->count);
  const std::vector<const DictTreeNode *> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 4u);
  for (const DictTreeNode *node : nodes) {
    const auto *record = static_cast<const HeadwordRecord *>(node->item);
    EXPECT_TRUE(Arena_Holds(blocks.nodes(), node));
    EXPECT_TRUE(Arena_Holds(blocks.records(), record));
    EXPECT_EQ(HeadwordHash_Find(blocks.headwords(), record->headword,
                                HeadwordHash_Of(record->headword, std::strlen(record->headword))),
              record);
    for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) {
      EXPECT_TRUE(Arena_Holds(blocks.records(), e));
    }
  }

  // A record's entries follow it, each entry as large as its texts: the
  // entry with room for 400 bytes gave back all but its text's 5.
  const auto *maus = static_cast<const HeadwordRecord *>(nodes[2]->item);
  ASSERT_STREQ(maus->headword, "Maus");
  const StemSourceEntry *vier = maus->entries;
  ASSERT_NE(vier, nullptr);
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(vier),
            reinterpret_cast<const unsigned char *>(maus) +
                Arena_Footprint(HeadwordRecord_BlockSize(5)));
  ASSERT_NE(vier->next, nullptr);
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(vier->next),
            reinterpret_cast<const unsigned char *>(vier) +
                Arena_Footprint(StemSourceEntry_BlockSize(5)));
  // The second "Haus" record was a duplicate: it gave its room back, and the
  // entry read with it took that room.
  const auto *haus = static_cast<const HeadwordRecord *>(nodes[1]->item);
  ASSERT_STREQ(haus->headword, "Haus");
  EXPECT_EQ(test::EntryIds({haus->entries, haus->entries->next, haus->entries->next->next}),
            (std::vector<std::uint32_t>{1, 2, 6}));

  // Clean-up gives back every chunk and the hash.
  const std::uint64_t freed = Mem_FreeCount();
  DictDB_CleanUpSysDict();
  EXPECT_GE(Mem_FreeCount() - freed, 4u);  // two arenas' chunks, the hash, the tree, the handle
  EXPECT_EQ(blocks.tree(), nullptr);
  EXPECT_EQ(blocks.headwords(), nullptr);
  EXPECT_EQ(blocks.nodes().chunkBytes + blocks.records().chunkBytes, 0u);
}

TEST_F(SystemIndexTest, LookupsAnswerFromTheTreeAloneOnceTheHashIsGone) {
  DictSource first;
  DictSource second;
  std::vector<std::string> words = {"fehlt", "", "w1x", "w"};
  for (int i = 0; i < 600; ++i) {
    const std::string word = "w" + std::to_string(i);
    DictSource &file = i % 3 == 0 ? second : first;
    file.records.push_back({word, true, {Entry(static_cast<std::uint32_t>(i), "t" + word)}});
    if (i % 5 == 0) {
      second.records.push_back({word, true, {Entry(static_cast<std::uint32_t>(1000 + i), "u")}});
    }
    words.push_back(word);
  }
  const std::string a = Write(first);
  const std::string b = Write(second);
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), a.c_str()), 0);
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), b.c_str()), 0);
  ASSERT_NE(SysDict_Instance().headwords(), nullptr);
  const std::vector<std::string> fromHash = Answers(words);

  SysDict_Instance().DropHeadwordHash();
  EXPECT_EQ(Answers(words), fromHash);

  // A later load does not start a hash that would lack what came before.
  DictSource third;
  third.records.push_back({"neu", true, {Entry(7, "sieben")}});
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), Write(third).c_str()), 0);
  EXPECT_EQ(SysDict_Instance().headwords(), nullptr);
  EXPECT_EQ(Answers({"neu"})[0].substr(0, 4), "0/1/");

  // The same loads from the empty state answer alike again, from a hash.
  DictDB_CleanUpSysDict();
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), a.c_str()), 0);
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), b.c_str()), 0);
  ASSERT_NE(SysDict_Instance().headwords(), nullptr);
  EXPECT_EQ(Answers(words), fromHash);
}

TEST_F(SystemIndexTest, ADictionaryBuiltInMemoryTakesAFilesRecordsLikeALoadedOne) {
  // A dictionary built through the operations that the loader uses, as tests
  // and fuzzers build one without a file: a load merges into it, its blocks
  // stay in its arenas, its hash knows every headword, and clean-up frees
  // it all (the leak checks of the sanitizer and valgrind runs see the rest).
  SystemDictionary &dictionary = SysDict_Instance();
  ASSERT_TRUE(dictionary.BeginFile());
  HeadwordRecord *own = dictionary.NewRecord(4);
  ASSERT_NE(own, nullptr);
  std::memcpy(own->headword, "Haus", 4);
  bool inserted = false;
  ASSERT_EQ(dictionary.FindOrInsert(own, &inserted), own);
  EXPECT_TRUE(inserted);
  ASSERT_TRUE(dictionary.EndFile());
  const DictHandle *handle = dictionary.handle();
  ASSERT_NE(handle, nullptr);

  DictSource source;
  source.records.push_back({"Haus", true, {Entry(1, "eins")}});
  source.records.push_back({"Boot", true, {Entry(2, "zwei")}});
  ASSERT_EQ(DictFile_Load(SysDict_Instance(), Write(source).c_str()), 0);
  EXPECT_EQ(dictionary.handle(), handle);
  EXPECT_EQ(test::IndexSummary(), "Boot:2 Haus:1");
  EXPECT_EQ(HeadwordHash_Count(dictionary.headwords()), 2u);
  for (const DictTreeNode *node : Nodes()) {
    EXPECT_TRUE(Arena_Holds(dictionary.records(), node->item));
  }
  EXPECT_EQ(Answers({"Boot"})[0].substr(0, 4), "0/1/");
  EXPECT_EQ(Answers({"Haus"})[0].substr(0, 4), "0/1/");
  DictDB_CleanUpSysDict();
  EXPECT_EQ(dictionary.handle(), nullptr);
}

}  // namespace
}  // namespace kivdict
