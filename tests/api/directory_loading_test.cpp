// Directory loading with a recording loader in place of the file loader: the
// order and the full paths handed on, the result codes, the path buffer's
// limits, memory exhaustion while the names are collected, and the pages
// that the dictionary's arenas hold unused given back when the load ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "api/directory_loading.h"
#include "common/allocator.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

namespace fs = std::filesystem;

// What the recording loader saw, and the code it returns for a file name.
std::vector<std::string> loadedPaths;
std::map<std::string, std::int32_t> codeForName;

std::int32_t RecordingLoad(SystemDictionary &, const char *path, DictLoadObserver *) {
  loadedPaths.emplace_back(path);
  std::string name = fs::path(path).filename().string();
  auto it = codeForName.find(name);
  return it != codeForName.end() ? it->second : 0;
}

class DirectoryLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loadedPaths.clear();
    codeForName.clear();
  }

  void Touch(const std::string &name) const { std::ofstream(dir_.File(name)) << "x"; }
  std::string Pattern(const std::string &mask) const { return dir_.path() + "/" + mask; }
  KivDictStatus Load(const std::string &pattern) {
    return DictDir_LoadFiles(dictionary_, pattern.c_str(), nullptr, RecordingLoad);
  }

  test::ScratchDir dir_;
  SystemDictionary dictionary_;  // the recording loader puts nothing into it
};

// The names differ in more than case, so that they are distinct files on a
// case-insensitive file system too.
TEST_F(DirectoryLoadingTest, FilesGoToTheLoaderInUnsignedByteOrderWithFullPaths) {
  for (const char *name : {"b.xyz", "\xC3\xA4.xyz", "a.xyz", "C.xyz", "_.xyz", "a.xyy"}) Touch(name);
  fs::create_directory(dir_.File("D.xyz"));
  EXPECT_EQ(Load(Pattern("*.xyz")), KIVDICT_OK);
  EXPECT_EQ(loadedPaths, (std::vector<std::string>{dir_.File("C.xyz"), dir_.File("_.xyz"),
                                                   dir_.File("a.xyz"), dir_.File("b.xyz"),
                                                   dir_.File("\xC3\xA4.xyz")}));
}

TEST_F(DirectoryLoadingTest, EveryFileIsTriedAndTheLastNonZeroCodeIsKept) {
  struct Case {
    std::int32_t codes[3];
    KivDictStatus result;
  };
  const Case cases[] = {
      {{0, 0, 0}, KIVDICT_OK}, {{7, 0, 0}, 7}, {{0, 7, 0}, 7}, {{0, 0, 7}, 7},
      {{3, 7, 0}, 7},          {{7, 3, 0}, 3}, {{3, 0, 7}, 7}, {{-1, 0, 0}, -1},
  };
  for (const char *name : {"1.xyz", "2.xyz", "3.xyz"}) Touch(name);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.codes));
    loadedPaths.clear();
    codeForName = {{"1.xyz", c.codes[0]}, {"2.xyz", c.codes[1]}, {"3.xyz", c.codes[2]}};
    EXPECT_EQ(Load(Pattern("?.xyz")), c.result);
    EXPECT_EQ(loadedPaths.size(), 3u);
  }
}

TEST_F(DirectoryLoadingTest, NoMatchGivesFourAndOnlyDirectoriesGiveSuccess) {
  fs::create_directory(dir_.File("d.xyz"));
  EXPECT_EQ(Load(Pattern("*.abc")), KIVDICT_E_NO_MATCH);
  EXPECT_EQ(Load(Pattern("missing/*.xyz")), KIVDICT_E_NO_MATCH);
  EXPECT_EQ(DictDir_LoadFiles(dictionary_, nullptr, nullptr, RecordingLoad), KIVDICT_E_NO_MATCH);
  EXPECT_EQ(Load(Pattern("*.xyz")), KIVDICT_OK);
  EXPECT_TRUE(loadedPaths.empty());
}

TEST_F(DirectoryLoadingTest, PathBufferHoldsTwoHundredFiftyNineBytesAndTheTerminator) {
  const std::size_t directoryLength = dir_.path().size() + 1;
  ASSERT_LT(directoryLength + 8, kDictPathCapacity - 1) << "scratch directory too deep";
  ASSERT_GT(directoryLength + 255, kDictPathCapacity) << "scratch directory too shallow";

  // Names that give full paths of exactly 259 and 260 bytes; 'a' and 'b' keep
  // them in front of and behind the short file.
  std::string fits = "a" + std::string(kDictPathCapacity - 1 - directoryLength - 5, 'x') + ".xyz";
  std::string tooLong = "b" + std::string(kDictPathCapacity - directoryLength - 5, 'x') + ".xyz";
  ASSERT_EQ(directoryLength + fits.size(), kDictPathCapacity - 1);
  Touch(fits);
  Touch(tooLong);
  Touch("a.xyz");
  EXPECT_EQ(Load(Pattern("*.xyz")), KIVDICT_E_LOAD);
  EXPECT_EQ(loadedPaths, (std::vector<std::string>{dir_.File("a.xyz"), dir_.File(fits)}));

  // The pattern itself: 259 bytes are taken, 260 are refused before anything
  // is enumerated (the stars only lengthen the mask).
  auto patternOfLength = [&](std::size_t length) {
    return Pattern(std::string(length - directoryLength - 4, '*') + ".xyz");
  };
  loadedPaths.clear();
  EXPECT_EQ(Load(patternOfLength(kDictPathCapacity - 1)), KIVDICT_E_LOAD);
  EXPECT_EQ(loadedPaths.size(), 2u);
  loadedPaths.clear();
  EXPECT_EQ(Load(patternOfLength(kDictPathCapacity)), KIVDICT_E_NO_MATCH);
  EXPECT_TRUE(loadedPaths.empty());
}

TEST_F(DirectoryLoadingTest, PatternWithoutDirectoryPartLoadsFromTheCurrentDirectory) {
  for (const char *name : {"k", "a.x", "b.x"}) Touch(name);
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  std::vector<std::vector<std::string>> seen;
  for (const char *pattern : {"k", "a.x", "?.x", "*", ""}) {
    loadedPaths.clear();
    Load(pattern);
    seen.push_back(loadedPaths);
  }
  fs::current_path(previous);
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{
                      {"k"}, {"a.x"}, {"a.x", "b.x"}, {"a.x", "b.x", "k"}, {}}));
}

TEST_F(DirectoryLoadingTest, MemoryExhaustionLeavesNamesOutButNeverFails) {
  std::vector<std::string> all;
  for (int i = 0; i < 12; ++i) {
    std::string name = "f" + std::to_string(10 + i) + ".xyz";
    Touch(name);
    all.push_back(dir_.File(name));
  }
  std::uint64_t before = Mem_AllocationCount();
  ASSERT_EQ(Load(Pattern("*.xyz")), KIVDICT_OK);
  ASSERT_EQ(loadedPaths, all);
  const std::uint64_t allocations = Mem_AllocationCount() - before;

  for (bool sticky : {false, true}) {
    for (std::uint64_t n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n << (sticky ? " on" : ""));
      loadedPaths.clear();
      Mem_FailAt(n, sticky);
      KivDictStatus result = Load(Pattern("*.xyz"));
      Mem_FailAt(0);
      // Either the enumeration could not start, or a sorted part of the
      // files was loaded.
      if (result == KIVDICT_E_NO_MATCH) {
        EXPECT_TRUE(loadedPaths.empty());
      } else {
        EXPECT_EQ(result, KIVDICT_OK);
        EXPECT_LT(loadedPaths.size(), all.size());
        EXPECT_TRUE(std::includes(all.begin(), all.end(), loadedPaths.begin(), loadedPaths.end()));
      }
    }
  }
}

// A loader that writes a block over several pages of the records arena and
// gives it back, so that written pages lie behind the arena's newest block.
constexpr std::uint32_t kScribbled = 5 * 4096;
std::int32_t ScribblingLoad(SystemDictionary &dictionary, const char *, DictLoadObserver *) {
  if (!dictionary.BeginFile()) return -1;
  HeadwordRecord *record = dictionary.NewRecord(kScribbled);
  if (record == nullptr) return -1;
  std::memset(record, 0xA5, kScribbled);
  dictionary.Drop(record);
  return dictionary.EndFile() ? 0 : -1;
}

TEST_F(DirectoryLoadingTest, TheArenasGiveTheirUnusedPagesBackWhenTheLoadEnds) {
  for (const char *name : {"1.xyz", "2.xyz"}) Touch(name);
  ASSERT_EQ(DictDir_LoadFiles(dictionary_, Pattern("*.xyz").c_str(), nullptr, ScribblingLoad),
            KIVDICT_OK);
  const unsigned char *top = dictionary_.records().top;
  ASSERT_NE(top, nullptr);
#if defined(__linux__)
  constexpr std::uintptr_t kPage = 4096;
  const auto firstWholePage = (reinterpret_cast<std::uintptr_t>(top) + kPage - 1) & ~(kPage - 1);
  unsigned char resident[4] = {};
  ASSERT_EQ(mincore(reinterpret_cast<void *>(firstWholePage), sizeof resident * kPage, resident),
            0);
  for (unsigned char page : resident) EXPECT_EQ(page & 1, 0);
#endif
  // The next file's blocks come from there, zero-filled.
  ASSERT_TRUE(dictionary_.BeginFile());
  HeadwordRecord *record = dictionary_.NewRecord(kScribbled);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(record), top);
  const auto *bytes = reinterpret_cast<const unsigned char *>(record);
  EXPECT_TRUE(std::all_of(bytes, bytes + kScribbled, [](unsigned char b) { return b == 0; }));
  dictionary_.Drop(record);
  dictionary_.Release();
}

}  // namespace
}  // namespace kivdict
