// File enumeration on real directories: which names a mask matches, the
// directory flag, the directory part, and the ways an enumeration ends. The
// enumeration tests hold for the POSIX layer (case-sensitive, backslashes in
// names, symbolic links); the directory part is checked on every platform.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "platform/platform.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)

using Found = std::map<std::string, bool>;  // name -> is a directory

bool Record(void *context, const char *name, bool isDirectory) {
  (*static_cast<Found *>(context))[name] = isDirectory;
  return true;
}

Found Find(const std::string &pattern, bool *result = nullptr) {
  Found found;
  bool ok = Platform_FindFiles(pattern.c_str(), Record, &found);
  if (result != nullptr) *result = ok;
  EXPECT_EQ(ok, !found.empty()) << pattern;
  return found;
}

std::vector<std::string> Names(const Found &found) {
  std::vector<std::string> names;
  for (const auto &[name, isDirectory] : found) names.push_back(name);
  return names;
}

void Touch(const std::string &path) { std::ofstream(path) << "x"; }

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"a.kdd", "b.kdd", "B.kdd", ".x.kdd", "ab.kdd", "a.kddx", "a.kd",
                             "a.KDD", "[a].kdd", "a\\b.kdd", "a b.kdd"}) {
      Touch(dir_.File(name));
    }
    fs::create_directory(dir_.File("d.kdd"));
    Touch(dir_.File("d.kdd/inner.kdd"));
  }

  std::string Pattern(const std::string &mask) const { return dir_.path() + "/" + mask; }

  test::ScratchDir dir_;
};

TEST_F(FindFilesTest, MasksMatchWithTheWindowsWildcardsOnly) {
  struct Case {
    const char *mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Dot-files have no special standing; the directory matches as well.
      {"*.kdd",
       {".x.kdd", "B.kdd", "[a].kdd", "a b.kdd", "a.kdd", "a\\b.kdd", "ab.kdd", "b.kdd", "d.kdd"}},
      {"?.kdd", {"B.kdd", "a.kdd", "b.kdd", "d.kdd"}},
      {"a*.kdd?", {"a.kddx"}},
      {"a?kd", {"a.kd"}},
      {"a.KDD", {"a.KDD"}},  // case-sensitive
      {"[a].kdd", {"[a].kdd"}},  // no bracket expressions
      {"a\\b.kdd", {"a\\b.kdd"}},  // a backslash is an ordinary character
      {"a b.kdd", {"a b.kdd"}},
      {"a*", {"a b.kdd", "a.KDD", "a.kd", "a.kdd", "a.kddx", "a\\b.kdd", "ab.kdd"}},
      {"*x*", {".x.kdd", "a.kddx"}},
      {"inner.kdd", {}},  // subdirectories are not searched
      {"*.xyz", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Names(Find(Pattern(c.mask))), c.names) << c.mask;
  }
}

// Names are bytes in the host's code page, not necessarily valid in the C
// library's locale; a mask with such bytes matches them in every locale.
TEST(FindFilesLocaleTest, EightBitNamesMatchInTheCAndInAUtf8Locale) {
  test::ScratchDir dir;
  for (const char *name : {"\xC3\xA4x.kdd", "\xE4.kdd", "\xE4y.kdd"}) Touch(dir.File(name));
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char *locale : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    EXPECT_EQ(Names(Find(dir.path() + "/*.kdd")),
              (std::vector<std::string>{"\xC3\xA4x.kdd", "\xE4.kdd", "\xE4y.kdd"}));
    EXPECT_EQ(Names(Find(dir.path() + "/\xC3\xA4*")), (std::vector<std::string>{"\xC3\xA4x.kdd"}));
    EXPECT_EQ(Names(Find(dir.path() + "/\xE4?.kdd")), (std::vector<std::string>{"\xE4y.kdd"}));
  }
  std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(FindFilesTest, StarAlsoMatchesDotAndDotDotAsDirectories) {
  Found found = Find(Pattern("*"));
  EXPECT_EQ(found.size(), 14u);
  EXPECT_TRUE(found.at("."));
  EXPECT_TRUE(found.at(".."));
  EXPECT_TRUE(found.at("d.kdd"));
  EXPECT_FALSE(found.at("a.kdd"));
}

TEST_F(FindFilesTest, SymbolicLinksReportWhatTheyPointTo) {
  fs::create_directory_symlink(dir_.File("d.kdd"), dir_.File("linkdir.lnk"));
  fs::create_symlink(dir_.File("a.kdd"), dir_.File("linkfile.lnk"));
  fs::create_symlink(dir_.File("missing"), dir_.File("dangling.lnk"));
  EXPECT_EQ(Find(Pattern("*.lnk")),
            (Found{{"dangling.lnk", false}, {"linkdir.lnk", true}, {"linkfile.lnk", false}}));
}

TEST_F(FindFilesTest, EmptyDirectoryPartMeansTheCurrentDirectory) {
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  Found found = Find("?.kdd");
  fs::current_path(previous);
  EXPECT_EQ(Names(found), (std::vector<std::string>{"B.kdd", "a.kdd", "b.kdd", "d.kdd"}));
}

TEST_F(FindFilesTest, DirectoryPartMayBeRelativeAndRepeatSeparators) {
  fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  Found relative = Find("d.kdd/*.kdd");
  Found doubled = Find(dir_.path() + "//d.kdd//i*");
  fs::current_path(previous);
  EXPECT_EQ(relative, (Found{{"inner.kdd", false}}));
  EXPECT_EQ(doubled, (Found{{"inner.kdd", false}}));
}

TEST_F(FindFilesTest, NothingToEnumerateGivesFalseWithoutVisits) {
  for (const std::string &pattern :
       {Pattern("*.xyz"), Pattern("missing/*.kdd"), Pattern("a.kdd/*"), Pattern("d*/*.kdd"),
        Pattern(""), std::string()}) {
    bool ok = true;
    Found found = Find(pattern, &ok);
    EXPECT_FALSE(ok) << pattern;
    EXPECT_TRUE(found.empty()) << pattern;
  }
}

TEST_F(FindFilesTest, VisitorCanStopTheEnumeration) {
  int visits = 0;
  auto stopAtOnce = [](void *context, const char *, bool) {
    ++*static_cast<int *>(context);
    return false;
  };
  EXPECT_TRUE(Platform_FindFiles(Pattern("*.kdd").c_str(), stopAtOnce, &visits));
  EXPECT_EQ(visits, 1);
}

// The enumeration takes no memory of the library's, so it cannot run out of
// it; a pattern too long for a path is refused instead.
TEST_F(FindFilesTest, TakesNoMemoryAndRefusesPatternsLongerThanAPath) {
  const Found all = Find(Pattern("*.kdd"));
  ASSERT_FALSE(all.empty());
  Mem_FailAt(1, /*sticky=*/true);
  const std::uint64_t before = Mem_AllocationCount();
  Found found;
  EXPECT_TRUE(Platform_FindFiles(Pattern("*.kdd").c_str(), Record, &found));
  EXPECT_EQ(Mem_AllocationCount(), before);
  Mem_FailAt(0);
  EXPECT_EQ(found, all);

  std::string tooLong = Pattern("*");
  tooLong.resize(kPlatformPathCapacity, '?');
  found.clear();
  EXPECT_FALSE(Platform_FindFiles(tooLong.c_str(), Record, &found));
  EXPECT_TRUE(found.empty());
}

#endif  // !defined(_WIN32)

TEST(DirectoryPartLengthTest, EndsAfterTheLastSeparator) {
  struct Case {
    const char *pattern;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"*.kdd", 0},
      {"d/*.kdd", 2},
      {"/*.kdd", 1},
      {"/a/b/", 5},
      {"a//b/x*.kdd", 5},
#if defined(_WIN32)
      {"a\\b\\*.kdd", 4},
      {"C:*.kdd", 2},
      {"C:\\d/*.kdd", 5},
#else
      {"a\\b\\*.kdd", 0},
      {"C:*.kdd", 0},
      {"C:\\d/*.kdd", 5},
#endif
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Platform_DirectoryPartLength(c.pattern), c.length) << c.pattern;
  }
}

}  // namespace
}  // namespace kivdict
