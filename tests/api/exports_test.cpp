// The exports around the loading: the defaults of the resource information,
// the clean-up on an empty and on a loaded library, and the entry points that
// are not provided, called the way a host that passes arguments would call
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "source/dict_source.h"
#include "kivdict/kivdict.h"
#include "support/res_info.h"
#include "support/test_paths.h"

namespace {

using kivdict::test::GetResInfo;
using kivdict::test::kDefaultResInfo;
using kivdict::test::ResInfo;

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { DictDB_CleanUpSysDict(); }
  void TearDown() override { DictDB_CleanUpSysDict(); }
};

TEST_F(ExportsTest, ResourceInformationDefaultsBeforeAnyLoad) {
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
  // The same constant texts every time.
  uint32_t number;
  const char *name1, *name2, *description1, *description2;
  DictDB_GetResInfo(&number, &name1, &description1);
  DictDB_GetResInfo(&number, &name2, &description2);
  EXPECT_EQ(name1, name2);
  EXPECT_EQ(description1, description2);
}

// The number of entries that the system dictionary holds for word.
uint32_t EntriesFor(const char *word) {
  DictHandle host{};  // no tree, no next: only the system dictionary is searched
  StemSourceRecord records[4];
  uint32_t count = 4;
  EXPECT_EQ(SQLDictDB_GetAllDEStemSourceEntries(word, &host, 0, 0, records, &count), KIVDICT_OK);
  return count;
}

TEST_F(ExportsTest, CleanUpOnTheEmptyLibraryChangesNothing) {
  DictDB_CleanUpSysDict();
  DictDB_CleanUpSysDict();
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
  EXPECT_EQ(EntriesFor("Haus"), 0u);
}

// A host declares the entry points with the arguments it means to pass. On
// the cdecl and System V conventions the caller removes its arguments, so a
// body that reads none returns normally; a __stdcall build would not.
#if !(defined(_WIN32) && defined(KIVDICT_STDCALL))
#define KIVDICT_TEST_EXTRA_ARGUMENTS 1
#endif

using NoArguments = KivDictStatus(KIVDICT_CALL *)(void);
using OneArgument = KivDictStatus(KIVDICT_CALL *)(const char *);
using FourArguments = KivDictStatus(KIVDICT_CALL *)(const char *, int32_t, void *, uint32_t *);
using SixArguments = KivDictStatus(KIVDICT_CALL *)(uint32_t, uint32_t, uint32_t, uint32_t,
                                                    uint32_t, uint32_t);

template <typename To>
To AsHostDeclares(NoArguments function) {
  // Through void(*)(void), the generic function pointer type, without a warning.
  return reinterpret_cast<To>(reinterpret_cast<void (*)(void)>(function));
}

KivDictStatus CallWithArbitraryArguments(NoArguments function, int variant) {
  static char buffer[64] = "C:\\dict\\*.kdd";
  static uint32_t count = 17;
  switch (variant) {
    case 0:
      return function();
#if defined(KIVDICT_TEST_EXTRA_ARGUMENTS)
    case 1:
      return AsHostDeclares<OneArgument>(function)(buffer);
    case 2:
      return AsHostDeclares<OneArgument>(function)(nullptr);
    case 3:
      return AsHostDeclares<FourArguments>(function)(buffer, -1, buffer + 3, &count);
    case 4:
      return AsHostDeclares<SixArguments>(function)(0xFFFFFFFF, 0, 0x82001001, 7, 1, 0xDEADBEEF);
#endif
    default:
      return function();
  }
}

struct NotProvided {
  const char *name;
  NoArguments function;
  KivDictStatus code;
};
const NotProvided kNotProvided[] = {
    {"DictDB_InitSysDictPg", DictDB_InitSysDictPg, KIVDICT_E_LOAD},
    {"SQLDictDB_OpenDict", SQLDictDB_OpenDict, KIVDICT_E_NOT_PROVIDED},
    {"SQLDictDB_OpenDictList", SQLDictDB_OpenDictList, KIVDICT_E_NOT_PROVIDED},
    {"SQLDictDB_GetHandle", SQLDictDB_GetHandle, KIVDICT_E_NOT_PROVIDED},
    {"SQLDictDB_CloseDictList", SQLDictDB_CloseDictList, KIVDICT_E_NOT_PROVIDED},
    {"SQLDictDB_CloseAllDicts", SQLDictDB_CloseAllDicts, KIVDICT_E_NOT_PROVIDED},
};

void CallEveryEntryPointNotProvided() {
  for (const NotProvided &c : kNotProvided) {
    for (int variant = 0; variant < 5; ++variant) {
      EXPECT_EQ(CallWithArbitraryArguments(c.function, variant), c.code)
          << c.name << " variant " << variant;
    }
  }
}

TEST_F(ExportsTest, CleanUpAfterALoadReturnsToTheEmptyState) {
  kivdict::test::ScratchDir dir;
  kivdict::DictSource source;
  source.header.version = 2;
  source.header.number = 42;
  source.header.name = "Name";
  source.header.description = "";
  kivdict::DictSourceEntry entry;
  entry.text1 = "Haus";
  source.records.push_back({"Haus", true, {entry, entry}});
  ASSERT_TRUE(kivdict::DictSource_WriteFile(dir.File("a.kdd"), source));

  uint32_t number;
  const char *name;
  const char *defaultDescription;
  const char *loadedDescription;
  DictDB_GetResInfo(&number, &name, &defaultDescription);
  ASSERT_EQ(DictDB_InitSysDict((dir.path() + "/*.kdd").c_str()), KIVDICT_OK);
  EXPECT_EQ(GetResInfo(), (ResInfo{42, "Name", ""}));
  DictDB_GetResInfo(&number, &name, &loadedDescription);
  EXPECT_NE(loadedDescription, defaultDescription) << "a loaded empty text is not the default";
  EXPECT_EQ(EntriesFor("Haus"), 2u);
  // The entry points not provided leave the loaded library as it is.
  CallEveryEntryPointNotProvided();
  EXPECT_EQ(GetResInfo(), (ResInfo{42, "Name", ""}));
  EXPECT_EQ(EntriesFor("Haus"), 2u);

  DictDB_CleanUpSysDict();
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
  EXPECT_EQ(EntriesFor("Haus"), 0u);
  DictDB_CleanUpSysDict();
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
}

TEST_F(ExportsTest, EntryPointsNotProvidedReturnTheirCodeWhateverTheArguments) {
  EXPECT_EQ(KIVDICT_E_NOT_PROVIDED, static_cast<KivDictStatus>(0xFFFFFFFFu));
  CallEveryEntryPointNotProvided();
  // Nothing was loaded or changed.
  EXPECT_EQ(GetResInfo(), kDefaultResInfo);
}

}  // namespace
