// The file loader over well-formed files: headers of both versions, records
// merged across records and files, entries in load order, and the merging of
// the resource information, as a table of file sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "source/dict_source.h"
#include "dictfile/dict_file_loader.h"
#include "kivdict/kivdict.h"
#include "support/dict_fixture.h"
#include "support/res_info.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

using test::GetResInfo;
using test::kDefaultResInfo;
using test::PlainBuilder;
using test::ResInfo;

// Leaving out text1 stores no text, which loads as a null pointer; an empty string is a text that
// is present.
DictSourceEntry E(std::uint32_t id, std::optional<std::string> text1 = std::nullopt) {
  DictSourceEntry entry;
  entry.num0 = id;
  entry.text1 = std::move(text1);
  return entry;
}

// Without the terminator the stored headword is one byte shorter, 4 instead of 5 for "Haus", and
// must still meet the same record in the index.
DictSourceRecord R(std::string headword, std::vector<DictSourceEntry> entries,
                   bool storeTerminator = true) {
  return DictSourceRecord{std::move(headword), storeTerminator, std::move(entries)};
}

// The header is left at its defaults, which give version 1.
std::string V1(std::vector<DictSourceRecord> records) {
  DictSource source;
  source.records = std::move(records);
  return DictSource_Serialize(source);
}

// An absent name and an empty one are different input: std::nullopt is skipped when names are
// joined, while an empty first name still counts as the first.
std::string V2(std::uint32_t number, std::optional<std::string> name,
               std::optional<std::string> description,
               std::vector<DictSourceRecord> records = {}) {
  DictSource source;
  source.header.version = 2;
  source.header.number = number;
  source.header.name = std::move(name);
  source.header.description = std::move(description);
  source.records = std::move(records);
  return DictSource_Serialize(source);
}

// plaintext with its first five bytes replaced by magic and zero bytes.
std::string WithMagic(std::string plaintext, std::string_view magic) {
  // A magic of four characters gets a zero as its fifth byte, one of five fills all the places.
  // The length does not change, so the rest of the header stays where it was.
  std::string five(magic.substr(0, 5));
  five.resize(5, '\0');
  plaintext.replace(0, 5, five);
  return plaintext;
}

class LoaderTest : public ::testing::Test {
 protected:
  // The system dictionary and its resource information outlive a test, so they are emptied here
  // for the next one.
  void TearDown() override { DictDB_CleanUpSysDict(); }

  // Writes plaintext as an encrypted file and loads it.
  std::int32_t LoadPlain(const std::string &plaintext) {
    // Every load gets a file name of its own, so a sequence never overwrites an earlier file.
    const std::string path = dir_.File("file-" + std::to_string(files_++) + ".kdd");
    EXPECT_TRUE(DictSource_WritePlaintext(path, plaintext));
    return DictFile_Load(SysDict_Instance(), path.c_str());
  }

  test::ScratchDir dir_;
  int files_ = 0;
};

// ---- the table -------------------------------------------------------------

constexpr const char *kMissing = "\x01missing";

// A sequence of files loaded one after another without a clean-up between them, and the state
// expected at the end.
struct LoadCase {
  const char *name;
  std::vector<std::string> files;  // plaintexts, or kMissing for a path that does not exist
  // One result for each file, in the same order: 0 for loaded, 7 for failed.
  std::vector<std::int32_t> codes;
  const char *index;  // IndexSummary()
  // Not the same as a filled index: a file with only a good header creates a dictionary with
  // nothing in it, while a failed file alone creates none.
  bool dictionary;    // a system dictionary exists afterwards
  ResInfo info;
};

// The largest number wins as an unsigned value: of 5, 0x80000000 and 7 it is 0x80000000, which a
// signed comparison would take for negative. Names join with " + " and descriptions with " - ". An
// empty first name followed by "B" gives " + B", but an empty later one adds nothing. Characters
// the host code page lacks become "?", so two different headwords can meet under "x?".
std::vector<LoadCase> LoadCases() {
  const std::string v1Empty = V1({});
  return {
      {"version 1, header only", {v1Empty}, {0}, "", true, kDefaultResInfo},
      {"version 2 with records",
       {V2(7, "Name", "Desc", {R("Haus", {E(1), E(2)}), R("Boot", {E(3)})})},
       {0}, "Boot:3 Haus:1,2", true, {7, "Name", "Desc"}},
      {"empty records between records",
       {PlainBuilder()
            .Header(1).U32(0)
            .U32(2).Bytes(std::string("A\0", 2)).U32(1).Entry(1, "x")
            .U32(3).Bytes(std::string(3, '\0'))
            .U32(2).Bytes(std::string("B\0", 2)).U32(1).Entry(2, "y")
            .Pad().str()},
       {0}, "A:1 B:2", true, kDefaultResInfo},
      {"record without entries is still indexed",
       {V1({R("Leer", {}), R("Voll", {E(1)})})}, {0}, "Leer: Voll:1", true, kDefaultResInfo},
      {"headword with and without its terminator",
       {V1({R("Haus", {E(1)}), R("Haus", {E(2)}, false), R("Haus", {E(3)})})},
       {0}, "Haus:1,2,3", true, kDefaultResInfo},
      {"same headword across files",
       {V1({R("Haus", {E(1), E(2)})}), V1({R("Auto", {E(4)}), R("Haus", {E(3)}, false)})},
       {0, 0}, "Auto:4 Haus:1,2,3", true, kDefaultResInfo},
      {"headwords and header texts converted to the host code page",
       {V2(1, "M\xC3\xBCller", "\xC3\x9F", {R("Stra\xC3\x9F" "e", {E(1)})})},
       {0}, "Stra\xE1" "e:1", true, {1, "M\x81ller", "\xE1"}},
      {"headwords that convert to the same host text share a record",
       {V1({R("x\xE4\xB8\x80", {E(1)})}), V1({R("x\xE4\xB8\x81", {E(2)})})},
       {0, 0}, "x?:1,2", true, kDefaultResInfo},
      {"wrong magic merges a version-2 header",
       {WithMagic(V2(9, "N", "D", {R("X", {E(1)})}), "Ddbx")}, {7}, "", false, {9, "N", "D"}},
      {"magic with a non-zero fifth byte", {WithMagic(v1Empty, "Ddbd1")}, {7}, "", false,
       kDefaultResInfo},
      {"version 0", {PlainBuilder().Header(0).U32(5).Text("X").Text("Y").Pad().str()}, {7}, "",
       false, kDefaultResInfo},
      {"version 3", {PlainBuilder().Header(3).U32(5).Text("X").Text("Y").Pad().str()}, {7}, "",
       false, kDefaultResInfo},
      {"failed file then good file", {WithMagic(v1Empty, "dbdD"), V1({R("A", {E(1)})})}, {7, 0},
       "A:1", true, kDefaultResInfo},
      {"largest number, unsigned",
       {V2(5, std::nullopt, std::nullopt), V2(0x80000000u, std::nullopt, std::nullopt),
        V2(7, std::nullopt, std::nullopt)},
       {0, 0, 0}, "", true, {0x80000000u, "(undefined)", ""}},
      {"names and descriptions join, absent ones skipped",
       {V2(1, "A", "a"), V2(2, std::nullopt, std::nullopt), V2(3, "B", "b")},
       {0, 0, 0}, "", true, {3, "A + B", "a - b"}},
      {"empty first name, then a name", {V2(1, "", ""), V2(1, "B", "b")}, {0, 0}, "", true,
       {1, " + B", " - b"}},
      {"empty later name is not joined", {V2(1, "A", "a"), V2(1, "", "")}, {0, 0}, "", true,
       {1, "A", "a"}},
      {"version 1 between version 2", {V2(4, "A", "a"), v1Empty, V2(2, "B", "b")}, {0, 0, 0},
       "", true, {4, "A + B", "a - b"}},
      {"file that cannot be opened", {kMissing}, {7}, "", false, kDefaultResInfo},
      {"missing file after a loaded one", {V2(1, "A", "a", {R("A", {E(1)})}), kMissing}, {0, 7},
       "A:1", true, {1, "A", "a"}},
  };
}

TEST_F(LoaderTest, FileSequences) {
  for (const LoadCase &c : LoadCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> codes;
    for (const std::string &plaintext : c.files) {
      if (plaintext == kMissing) {
        // Nothing is ever written under this name; LoadPlain numbers its files.
        codes.push_back(DictFile_Load(SysDict_Instance(), dir_.File("missing.kdd").c_str()));
      } else {
        codes.push_back(LoadPlain(plaintext));
      }
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(test::IndexSummary(), c.index);
    // Checked apart from the index, because an empty index looks the same with and without a
    // dictionary.
    EXPECT_EQ(SysDict_Instance().handle() != nullptr, c.dictionary);
    EXPECT_EQ(GetResInfo(), c.info);
    if (const DictHandle *handle = SysDict_Instance().handle()) {
      // Apart from the tree, the whole handle must be zero, so one comparison with a zeroed handle
      // covers the remaining fields.
      DictHandle expected{};
      expected.tree = handle->tree;
      EXPECT_EQ(std::memcmp(handle, &expected, sizeof expected), 0) << "reserved words or next";
    }
    // Without this the next case would add its records and names to those of this one.
    DictDB_CleanUpSysDict();
  }
}

// ---- single behaviours ---------------------------------------------------

TEST_F(LoaderTest, ZeroBytesAfterTheLastRecordAddNothing) {
  // However many zero bytes follow (the padding adds up to 15 more), they
  // end the records or read as empty ones.
  for (std::uint32_t zeros = 0; zeros < 20; ++zeros) {
    SCOPED_TRACE("zero bytes: " + std::to_string(zeros));
    // Four zero bytes read as a headword length of 0, which is an empty record; fewer than four
    // are a length cut off by the end of the file.
    const std::string plaintext = PlainBuilder()
                                      .Header(1)
                                      .U32(2).Bytes(std::string("A\0", 2)).U32(1).Entry(1, "x")
                                      .Bytes(std::string(zeros, '\0'))
                                      .Pad()
                                      .str();
    EXPECT_EQ(LoadPlain(plaintext), 0);
    EXPECT_EQ(test::IndexSummary(), "A:1");
    // Otherwise the next round would find "A:1,1", since loading adds to what is there.
    DictDB_CleanUpSysDict();
  }
}

TEST_F(LoaderTest, SameFileTwiceDoublesItsEntries) {
  const std::string path = dir_.File("twice.kdd");
  ASSERT_TRUE(DictSource_WritePlaintext(
      path, V2(3, "N", "D", {R("Haus", {E(1), E(2)}), R("Boot", {E(3)})})));
  EXPECT_EQ(DictFile_Load(SysDict_Instance(), path.c_str()), 0);
  const DictHandle *handle = SysDict_Instance().handle();
  EXPECT_EQ(DictFile_Load(SysDict_Instance(), path.c_str()), 0);
  // The second load extends the existing dictionary and must not replace it, so a handle taken
  // earlier stays good.
  EXPECT_EQ(SysDict_Instance().handle(), handle);
  // Entries are not compared with those already there; they are appended in load order.
  EXPECT_EQ(test::IndexSummary(), "Boot:3,3 Haus:1,2,1,2");
  EXPECT_EQ(GetResInfo(), (ResInfo{3, "N + N", "D - D"}));
}

TEST_F(LoaderTest, EntryFieldsLandInTheirSlots) {
  DictSourceEntry full;
  // The numbers differ from each other, so a swapped field shows up, and the two with the top bit
  // set would show a signed conversion.
  full.num0 = 0xFFFFFFFFu;
  full.num2 = 2;
  full.num9 = 0x80000000u;
  full.num11 = 11;
  full.num12 = 12;
  full.num13 = 13;
  full.text1 = "eins";
  full.text3 = "drei";
  // Present but empty: it must load as a pointer to a zero byte, not as a null pointer like the
  // texts of the bare entry.
  full.text4 = "";
  full.text5 = "fuenf";
  full.text6 = "sechs";
  full.text7 = "sieben";
  full.text8 = "acht";
  full.text10 = "zehn";
  full.text14 = "vierzehn";
  // The spare room must change neither the values nor the places of the texts, so both entries go
  // through the same checks below.
  DictSourceEntry slack = full;  // a text area larger than its texts
  slack.num0 = 1;
  slack.textAreaSize = 1000;
  DictSourceEntry bare;  // T = 0, no texts
  bare.num0 = 7;
  bare.num2 = 8;
  bare.num13 = 9;
  ASSERT_EQ(LoadPlain(V1({R("Wort", {full, slack, bare})})), 0);

  const test::IndexListing index = test::SystemIndex();
  ASSERT_EQ(index.size(), 1u);
  const std::vector<const StemSourceEntry *> &entries = index[0].second;
  ASSERT_EQ(entries.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const StemSourceEntry *e = entries[i];
    EXPECT_EQ(e->num0, i == 0 ? 0xFFFFFFFFu : 1u);
    EXPECT_EQ(e->num2, 2u);
    EXPECT_EQ(e->num9, 0x80000000u);
    EXPECT_EQ(e->num11, 11u);
    EXPECT_EQ(e->num12, 12u);
    EXPECT_EQ(e->num13, 13u);
    // One after another in the entry's own text area, in file order.
    const char *expected[] = {"eins", "drei", "", "fuenf", "sechs", "sieben", "acht", "zehn",
                              "vierzehn"};
    // The order must match that of the expected texts above, since the loop below pairs them by
    // position.
    char *const texts[] = {e->text1, e->text3, e->text4, e->text5, e->text6,
                           e->text7, e->text8, e->text10, e->text14};
    // Walks the text area by the length of each text plus its zero byte: "eins" at 0, "drei" at 5,
    // the empty text at 10, "fuenf" at 11 and "sechs" at 17.
    const char *position = e->textArea;
    for (int t = 0; t < 9; ++t) {
      // Compares addresses, not characters; the next line compares the contents.
      EXPECT_EQ(texts[t], position) << "text " << t;
      EXPECT_STREQ(texts[t], expected[t]);
      position += std::strlen(expected[t]) + 1;
    }
    EXPECT_EQ(e->reserved60, 0u);
    EXPECT_EQ(e->reserved68, 0u);
  }
  const StemSourceEntry *e = entries[2];
  EXPECT_EQ(e->num0, 7u);
  EXPECT_EQ(e->num2, 8u);
  EXPECT_EQ(e->num13, 9u);
  for (char *text : {e->text1, e->text3, e->text4, e->text5, e->text6, e->text7, e->text8,
                     e->text10, e->text14}) {
    EXPECT_EQ(text, nullptr);
  }
  // The last entry loaded for the headword ends the list.
  EXPECT_EQ(e->next, nullptr);
}

TEST_F(LoaderTest, EntryTextsAreConvertedWhereTheyLie) {
  DictSourceEntry entry;
  // The literal is split before the e because a hex escape takes in every hex digit that follows
  // it.
  entry.text1 = "Gr\xC3\xBC\xC3\x9F" "e";  // 8 bytes stored, 6 after conversion
  entry.text3 = "\xE2\x82\xAC";            // the euro sign
  ASSERT_EQ(LoadPlain(V1({R("Wort", {entry})})), 0);
  const test::IndexListing index = test::SystemIndex();
  ASSERT_EQ(index.size(), 1u);
  ASSERT_EQ(index[0].second.size(), 1u);
  const StemSourceEntry *e = index[0].second[0];
  EXPECT_STREQ(e->text1, "Gr\x81\xE1" "e");
  EXPECT_EQ(e->text1, e->textArea);
  // text1 takes 7 bytes of UTF-8 and a zero byte, so text3 starts at 8, although the converted
  // text1 needs just 6.
  EXPECT_EQ(e->text3, e->textArea + 8) << "texts keep their stored places";
  // The three bytes of the euro sign become one in the host code page.
  EXPECT_STREQ(e->text3, "\xD5");
}

// Each plaintext has 0xABCD directly behind its header as a marker. Reading it back shows that the
// header reader took neither too little nor too much.
TEST_F(LoaderTest, ReadHeaderAlone) {
  // The header reader on its own: its result and what it leaves unread.
  struct Case {
    const char *name;
    std::string plaintext;
    std::int32_t result;
  } cases[] = {
      {"version 1", PlainBuilder().Header(1).U32(0xABCD).Pad().str(), 1},
      {"version 2", PlainBuilder().Header(2).U32(1).Text("n").U32(0).U32(0xABCD).Pad().str(), 1},
      {"wrong magic, version 2",
       PlainBuilder().Header(2, "XXXX").U32(1).Text("n").U32(0).U32(0xABCD).Pad().str(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("header.kdd");
    ASSERT_TRUE(DictSource_WritePlaintext(path, c.plaintext));
    DictFile *reader = DictFile_Open(path.c_str());
    ASSERT_NE(reader, nullptr);
    // The result here is 1 or 0, unlike the 0 and 7 of DictFile_Load. Even with the wrong magic
    // the version-2 fields are read to their end, which is why the marker is found in that case
    // too.
    EXPECT_EQ(DictFile_ReadHeader(SysDict_Instance(), reader), c.result);
    std::uint32_t next = 0;
    // Asks for one item of 4 bytes; the result counts items, so a complete read gives 1.
    EXPECT_EQ(DictFile_Read(&next, 4, 1, reader), 1u);
    EXPECT_EQ(next, 0xABCDu) << "the header reader stops right behind the header";
    // The test opened the reader itself and so has to close it, before the next round writes to
    // the same path.
    DictFile_Close(reader);
  }
}

}  // namespace
}  // namespace kivdict
