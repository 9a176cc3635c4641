// The headwords read from a file are the headwords the library indexes from
// it: for every cut and many garbled bytes of a file with every shape the
// loader meets, and for a file of several pieces, whose records straddle the
// pieces in which it is decrypted, the scan (in the host code page) gives
// exactly the headwords of the system dictionary that the file loads into.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "kivdict/kivdict.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"
#include "tools/headword_scan.h"
#include "tools/host_text.h"

namespace kivdict::tool {
namespace {

using test::PlainBuilder;

// Every shape at once, as plaintext (as the salvage test has it).
std::string Shapes() {
  PlainBuilder b;
  b.Header(2).U32(4).Text("Name \xC3\xA4").U32(3).Bytes(std::string("D\xE4\0", 3));
  b.Text("Haus").U32(2).Entry(1, "eins").Entry(2, "K\xC3\xA4se");
  b.U32(0);                                    // an empty record
  b.U32(3).Bytes(std::string("\0xy", 3));       // another: a zero first byte
  b.Text("K\xE4se").U32(1).Entry(3, "latin");  // a headword that is not UTF-8
  b.Text("Haus").U32(3)                        // again: merged behind the first
      .RawEntry(40, 4, 6, std::string("kurz\0z", 6))
      .RawEntry(2, 5, 10, std::string("zu lang\0\0\0", 10))  // dropped
      .RawEntry(4, 6, 4, "ohne");
  b.Text("Leer").U32(0);                       // a headword without entries
  b.Bytes(std::string("\x05\0\0\0In\0ne", 9)).U32(1).Entry(7, "x");  // an inner zero
  b.Text("\xC0\x80leer").U32(1).Entry(8, "x");  // becomes the empty headword
  b.Text("Ende").U32(2).Entry(9, "\xF0\x9F\x98\x80").Entry(10, "\xED\xA0\x80");
  b.Pad();
  return b.str();
}

struct Headwords {
  bool read = false;
  std::set<std::string> scanned, indexed;  // host code page
};

Headwords Compare(const test::ScratchDir &dir, const std::string &plaintext) {
  const std::string path = dir.File("f.kdd");
  EXPECT_TRUE(DictSource_WritePlaintext(path, plaintext));
  Headwords headwords;
  std::string problem;
  headwords.read = HeadwordScan_File(
      path,
      [&](std::string_view stored) {
        headwords.scanned.insert(HostText_FromStored(std::string(stored)));
      },
      &problem);
  EXPECT_TRUE(headwords.read) << problem;
  DictDB_InitSysDict(path.c_str());
  for (const auto &[headword, entries] : test::SystemIndex()) headwords.indexed.insert(headword);
  DictDB_CleanUpSysDict();
  return headwords;
}

TEST(HeadwordScan, GivesTheHeadwordsTheLibraryIndexesFromEveryCutAndGarbledByte) {
  test::ScratchDir dir;
  const std::string plaintext = Shapes();
  const Headwords whole = Compare(dir, plaintext);
  EXPECT_EQ(whole.scanned, whole.indexed);
  const std::set<std::string> expected = {"", "Ende", "Haus", "In", "K\xE4se", "Leer"};
  EXPECT_EQ(whole.scanned, expected);
  for (std::size_t cut = 0; cut < plaintext.size(); ++cut) {
    std::string damaged = plaintext.substr(0, cut);
    damaged.resize(format::PaddedSize(cut), '\x5A');  // the rest of the block is not zero
    const Headwords headwords = Compare(dir, damaged);
    EXPECT_EQ(headwords.scanned, headwords.indexed) << "cut at " << cut;
  }
  std::mt19937 random(1230);
  for (int i = 0; i < 600; ++i) {
    std::string damaged = plaintext;
    const std::size_t at = random() % damaged.size();
    damaged[at] = static_cast<char>(random());
    if (i % 3 == 0) damaged[random() % damaged.size()] = static_cast<char>(random() % 4);
    const Headwords headwords = Compare(dir, damaged);
    EXPECT_EQ(headwords.scanned, headwords.indexed) << "byte " << at;
  }
}

TEST(HeadwordScan, ReadsAFileOfManyPiecesWhole) {
  test::ScratchDir dir;
  DictSource source;
  for (int r = 0; r < 15000; ++r) {
    DictSourceRecord record{"Wort " + std::to_string(r), true, {}};
    DictSourceEntry entry;
    entry.text6 = std::string(static_cast<std::size_t>(r % 251), 'x');
    entry.text7 = std::string(static_cast<std::size_t>(r % 79), 'y');
    record.entries.push_back(entry);
    source.records.push_back(std::move(record));
  }
  const std::string plaintext = DictSource_Serialize(source);
  ASSERT_GT(plaintext.size(), std::size_t{3} << 20);  // four pieces of 1 MiB
  const Headwords headwords = Compare(dir, plaintext);
  EXPECT_EQ(headwords.scanned.size(), 15000u);
  EXPECT_EQ(headwords.scanned, headwords.indexed);
  // Cut inside the third piece: the scan stops where the loader stops.
  const Headwords cut = Compare(dir, plaintext.substr(0, (std::size_t{5} << 19) + 7));
  EXPECT_LT(cut.scanned.size(), 15000u);
  EXPECT_EQ(cut.scanned, cut.indexed);
}

TEST(HeadwordScan, FailsOnAFileThatCannotBeRead) {
  test::ScratchDir dir;
  std::string problem;
  const auto none = [](std::string_view) {};
  EXPECT_FALSE(HeadwordScan_File(dir.File("missing.kdd"), none, &problem));
  EXPECT_NE(problem.find("cannot open"), std::string::npos) << problem;
  EXPECT_FALSE(HeadwordScan_File(dir.path(), none, &problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace kivdict::tool
