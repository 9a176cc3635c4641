// DictDB_InitSysDict end to end: dictionary files made by the writer in a
// scratch directory, loaded through the export and observed only through the
// exports (the lookup and the resource information).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "kivdict/kivdict.h"
#include "support/res_info.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using kivdict::DictSource;
using kivdict::DictSourceEntry;
using kivdict::DictSourceRecord;
using kivdict::test::GetResInfo;
using kivdict::test::kDefaultResInfo;
using kivdict::test::ResInfo;

// One entry whose text1 names the file it came from and num0 its position
// among the file's entries.
DictSourceEntry Entry(const std::string &origin, uint32_t number = 0) {
  DictSourceEntry entry;
  entry.num0 = number;
  entry.text1 = origin;
  entry.text4 = "stem of " + origin;
  return entry;
}

// A file that carries "Haus" and a headword of its own ("only " + origin),
// each with one entry from this file.
DictSource Dictionary(const std::string &origin) {
  DictSource source;
  source.records.push_back({"Haus", true, {Entry(origin)}});
  source.records.push_back({"only " + origin, true, {Entry(origin)}});
  return source;
}

DictSource Version2(const std::string &origin, uint32_t number) {
  DictSource source = Dictionary(origin);
  source.header.version = 2;
  source.header.number = number;
  source.header.name = "name " + origin;
  source.header.description = "about " + origin;
  return source;
}

// A file whose header fails: the loader gives 7 for it.
DictSource Broken(const std::string &origin) {
  DictSource source = Dictionary(origin);
  source.header.magic = std::string("Xdbd\0", 5);
  return source;
}

// The records the system dictionary gives for word. The host's handle has
// neither a tree nor a next link, so only the system dictionary is searched.
std::vector<StemSourceRecord> Lookup(const std::string &word) {
  DictHandle host{};
  std::vector<StemSourceRecord> records(40);
  uint32_t count = static_cast<uint32_t>(records.size());
  EXPECT_EQ(SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), &host, 0, 0, records.data(), &count),
            KIVDICT_OK)
      << word;
  records.resize(count);
  return records;
}

// The origins (text1) of the entries found for word, in the order given.
std::vector<std::string> Origins(const std::string &word) {
  std::vector<std::string> origins;
  for (const StemSourceRecord &record : Lookup(word)) {
    EXPECT_STREQ(record.headword, word.c_str());
    origins.emplace_back(record.text1);
  }
  return origins;
}

using Names = std::vector<std::string>;

class InitSysDictTest : public ::testing::Test {
 protected:
  void SetUp() override { DictDB_CleanUpSysDict(); }
  void TearDown() override { DictDB_CleanUpSysDict(); }

  void Write(const std::string &name, const DictSource &source) const {
    ASSERT_TRUE(kivdict::DictSource_WriteFile(dir_.File(name), source)) << name;
  }
  KivDictStatus Init(const std::string &mask = "*.xyz") const {
    return DictDB_InitSysDict((dir_.path() + "/" + mask).c_str());
  }

  kivdict::test::ScratchDir dir_;
};

// Byte order puts B before a, which no case-insensitive order does. Windows
// file names ignore case, so there the third file cannot be b.xyz.
TEST_F(InitSysDictTest, FilesLoadInByteOrderOfTheirNames) {
#if defined(_WIN32)
  const std::string third = "c.xyz";
#else
  const std::string third = "b.xyz";
#endif
  Write(third, Version2(third, 2));
  Write("a.xyz", Version2("a.xyz", 3));
  Write("B.xyz", Version2("B.xyz", 1));
  EXPECT_EQ(Init(), KIVDICT_OK);
  EXPECT_EQ(Origins("Haus"), (Names{"B.xyz", "a.xyz", third}));
  EXPECT_EQ(GetResInfo(), (ResInfo{3, "name B.xyz + name a.xyz + name " + third,
                                   "about B.xyz - about a.xyz - about " + third}));
}

TEST_F(InitSysDictTest, TwelveFilesAllLoad) {
  Names expected;
  for (int i = 0; i < 12; ++i) {
    std::string name = "f" + std::to_string(100 + i) + ".xyz";
    Write(name, Dictionary(name));
    expected.push_back(name);
  }
  EXPECT_EQ(Init(), KIVDICT_OK);
  EXPECT_EQ(Origins("Haus"), expected);
  for (const std::string &name : expected) EXPECT_EQ(Origins("only " + name), Names{name});
}

TEST_F(InitSysDictTest, DirectoriesThatMatchTheMaskAreSkipped) {
  fs::create_directory(dir_.File("c.xyz"));
  Write("c.xyz/inner.xyz", Dictionary("inner.xyz"));
  // Only a directory matches: success, and nothing is loaded.
  EXPECT_EQ(Init("c.*"), KIVDICT_OK);
  EXPECT_TRUE(Lookup("Haus").empty());

  Write("a.xyz", Dictionary("a.xyz"));
  Write("d.xyz", Dictionary("d.xyz"));
  EXPECT_EQ(Init(), KIVDICT_OK);
  EXPECT_EQ(Origins("Haus"), (Names{"a.xyz", "d.xyz"}));
}

TEST_F(InitSysDictTest, FailingFilesAreRememberedAndTheOthersStillLoad) {
  struct Case {
    std::vector<bool> broken;  // of the files 1.xyz, 2.xyz, 3.xyz
    Names loaded;
  };
  const Case cases[] = {
      {{true, false, false}, {"2.xyz", "3.xyz"}},
      {{false, true, false}, {"1.xyz", "3.xyz"}},
      {{false, false, true}, {"1.xyz", "2.xyz"}},
      {{true, true, false}, {"3.xyz"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.broken));
    kivdict::test::ScratchDir dir;
    for (std::size_t i = 0; i < c.broken.size(); ++i) {
      std::string name = std::to_string(i + 1) + ".xyz";
      ASSERT_TRUE(kivdict::DictSource_WriteFile(
          dir.File(name), c.broken[i] ? Broken(name) : Dictionary(name)));
    }
    EXPECT_EQ(DictDB_InitSysDict((dir.path() + "/?.xyz").c_str()), KIVDICT_E_LOAD);
    EXPECT_EQ(Origins("Haus"), c.loaded);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(InitSysDictTest, NoMatchGivesFourAndChangesNothing) {
  EXPECT_EQ(Init(), KIVDICT_E_NO_MATCH);
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
  EXPECT_TRUE(Lookup("Haus").empty());

  Write("a.xyz", Version2("a.xyz", 5));
  ASSERT_EQ(Init(), KIVDICT_OK);
  const ResInfo loaded = GetResInfo();
  for (const char *mask : {"*.abc", "missing/*.xyz", "b.xyz", ""}) {
    EXPECT_EQ(Init(mask), KIVDICT_E_NO_MATCH) << mask;
  }
#if !defined(_WIN32)
  // Windows matches names without regard to case.
  EXPECT_EQ(Init("A.xyz"), KIVDICT_E_NO_MATCH);
#endif
  EXPECT_EQ(DictDB_InitSysDict(nullptr), KIVDICT_E_NO_MATCH);
  EXPECT_EQ(GetResInfo(), loaded);
  EXPECT_EQ(Origins("Haus"), Names{"a.xyz"});
}

TEST_F(InitSysDictTest, PathsLongerThanTwoHundredFiftyNineBytesAreNotOpened) {
  const std::size_t directoryLength = dir_.path().size() + 1;
  ASSERT_LT(directoryLength + 12, 259u) << "scratch directory too deep";
  ASSERT_GT(directoryLength + 255, 260u) << "scratch directory too shallow";
  // Full paths of 259 and 260 bytes.
  const std::string fits = "a" + std::string(259 - directoryLength - 5, 'x') + ".xyz";
  const std::string tooLong = "b" + std::string(260 - directoryLength - 5, 'x') + ".xyz";
  Write(fits, Dictionary(fits));
  Write(tooLong, Dictionary(tooLong));
  Write("c.xyz", Dictionary("c.xyz"));
  EXPECT_EQ(Init(), KIVDICT_E_LOAD);
  EXPECT_EQ(Origins("Haus"), (Names{fits, "c.xyz"}));
  DictDB_CleanUpSysDict();

  // A pattern of 259 bytes is taken; one of 260 bytes matches nothing.
  const std::string mask259 = std::string(259 - directoryLength - 4, '*') + ".xyz";
  EXPECT_EQ(Init(mask259), KIVDICT_E_LOAD);
  EXPECT_EQ(Origins("Haus"), (Names{fits, "c.xyz"}));
  DictDB_CleanUpSysDict();
  EXPECT_EQ(Init("*" + mask259), KIVDICT_E_NO_MATCH);
  EXPECT_TRUE(Lookup("Haus").empty());
}

// The records of every headword of the files below, byte for byte.
std::vector<std::vector<StemSourceRecord>> Answers(const Names &words) {
  std::vector<std::vector<StemSourceRecord>> answers;
  for (const std::string &word : words) answers.push_back(Lookup(word));
  return answers;
}

bool SameRecords(const std::vector<std::vector<StemSourceRecord>> &a,
                 const std::vector<std::vector<StemSourceRecord>> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    if (!a[i].empty() &&
        std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(StemSourceRecord)) != 0) {
      return false;
    }
  }
  return true;
}

TEST_F(InitSysDictTest, CleanUpAndTheSameLoadGiveTheSameAnswers) {
  Write("1.xyz", Version2("1.xyz", 9));
  Write("2.xyz", Dictionary("2.xyz"));
  Write("3.xyz", Version2("3.xyz", 4));
  const Names words{"Haus", "only 1.xyz", "only 2.xyz", "only 3.xyz", "missing"};

  ASSERT_EQ(Init(), KIVDICT_OK);
  const ResInfo info = GetResInfo();
  const auto answers = Answers(words);
  EXPECT_EQ(info, (ResInfo{9, "name 1.xyz + name 3.xyz", "about 1.xyz - about 3.xyz"}));
  EXPECT_EQ(Origins("Haus"), (Names{"1.xyz", "2.xyz", "3.xyz"}));

  DictDB_CleanUpSysDict();
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
  for (const std::string &word : words) EXPECT_TRUE(Lookup(word).empty()) << word;

  ASSERT_EQ(Init(), KIVDICT_OK);
  EXPECT_EQ(GetResInfo(), info);
  EXPECT_TRUE(SameRecords(Answers(words), answers));
}

TEST_F(InitSysDictTest, LoadingAgainWithoutCleanUpDoublesEntriesAndRepeatsNames) {
  Write("1.xyz", Version2("1.xyz", 9));
  Write("2.xyz", Version2("2.xyz", 4));
  ASSERT_EQ(Init(), KIVDICT_OK);
  ASSERT_EQ(Init(), KIVDICT_OK);
  EXPECT_EQ(Origins("Haus"), (Names{"1.xyz", "2.xyz", "1.xyz", "2.xyz"}));
  EXPECT_EQ(Origins("only 2.xyz"), (Names{"2.xyz", "2.xyz"}));
  EXPECT_EQ(GetResInfo(),
            (ResInfo{9, "name 1.xyz + name 2.xyz + name 1.xyz + name 2.xyz",
                     "about 1.xyz - about 2.xyz - about 1.xyz - about 2.xyz"}));
}

}  // namespace
