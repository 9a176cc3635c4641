// What the header promises of a text in a file that is not UTF-8: its
// characters before the first bad sequence in the host code page, then the
// stored bytes from that character count on. A host forms such a headword
// with KivDictHost_FromUtf8 and the stored rest, and the lookup finds it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"
#include "source/dict_source.h"
#include "support/test_paths.h"

namespace {

// The headword as the header says a host forms it.
std::string AsTheLibraryKeepsIt(const std::string &stored) {
  std::vector<char> out(stored.size() + 1);
  const size_t result = KivDictHost_FromUtf8(out.data(), out.size(), stored.c_str());
  if (result != KIVDICT_HOST_INVALID) return std::string(out.data(), result);
  const std::size_t characters = std::strlen(out.data());
  return std::string(out.data()) + stored.substr(characters);
}

TEST(MalformedText, AHeadwordThatIsNotUtf8IsFoundInTheFormTheHeaderGives) {
  const std::vector<std::string> headwords = {
      "K\xC3\xA4se\xE4",          // cut short at the end
      "\xE4pfel",                 // at the start
      "Stra\xC3\x9F\x80" "e x",   // a continuation byte where a character begins
      "\xC3\xA4\xC3\xB6\xC3",     // cut short after two characters of two bytes
  };
  kivdict::test::ScratchDir dir;
  kivdict::DictSource source;
  for (std::size_t i = 0; i < headwords.size(); ++i) {
    kivdict::DictSourceEntry entry;
    entry.num0 = static_cast<uint32_t>(i + 1);
    source.records.push_back({headwords[i], true, {entry}});
  }
  const std::string path = dir.File("malformed.kdd");
  ASSERT_TRUE(kivdict::DictSource_WriteFile(path, source));
  ASSERT_EQ(DictDB_InitSysDict(path.c_str()), KIVDICT_OK);
  for (std::size_t i = 0; i < headwords.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string word = AsTheLibraryKeepsIt(headwords[i]);
    DictHandle handle{};
    StemSourceRecord records[4];
    uint32_t count = 4;
    ASSERT_EQ(SQLDictDB_GetAllDEStemSourceEntries(word.c_str(), &handle, 0, 0, records, &count),
              KIVDICT_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].num0, i + 1);
  }
  // The example of the header, byte for byte.
  EXPECT_EQ(AsTheLibraryKeepsIt("K\xC3\xA4se\xE4"), "K\x84see\xE4");
  DictDB_CleanUpSysDict();
}

}  // namespace
