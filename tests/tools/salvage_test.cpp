// The salvage of a damaged file is what the library loads from it: for every
// cut and many garbled bytes of a file with every shape the loader meets
// (texts that are not UTF-8, without or with inner zero bytes, text areas
// too large and too small, empty and repeated records), the file that pack
// writes from the salvage loads exactly as the damaged one does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kivdict/kivdict.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"
#include "tools/salvage.h"
#include "tools/source_json.h"

namespace kivdict::tool {
namespace {

using test::PlainBuilder;

// Every shape at once, as plaintext.
std::string Shapes() {
  PlainBuilder b;
  b.Header(2).U32(4).Text("Name \xC3\xA4").U32(3).Bytes(std::string("D\xE4\0", 3));
  b.Text("Haus").U32(2).Entry(1, "eins").Entry(2, "K\xC3\xA4se");
  b.U32(0);                                    // an empty record
  b.U32(3).Bytes(std::string("\0xy", 3));       // another: a zero first byte
  b.Text("K\xE4se").U32(1).Entry(3, "latin");  // a headword that is not UTF-8
  b.Text("Haus").U32(3)                        // again: merged behind the first
      .RawEntry(40, 4, 6, std::string("kurz\0z", 6))  // an inner zero, room to spare
      .RawEntry(2, 5, 10, std::string("zu lang\0\0\0", 10))  // dropped: texts need 10
      .RawEntry(4, 6, 4, "ohne");              // no terminator: loses its last byte
  b.Text("\xC0\x80leer").U32(1).Entry(7, "x");  // becomes the empty headword
  b.Text("Ende").U32(2).Entry(8, "\xF0\x9F\x98\x80").Entry(9, "\xED\xA0\x80");
  b.Pad();
  return b.str();
}

struct Loaded {
  KivDictStatus status;
  std::string content;
};

Loaded Load(const test::ScratchDir &dir, const std::string &plaintext) {
  const std::string path = dir.File("f.kdd");
  EXPECT_TRUE(DictSource_WritePlaintext(path, plaintext));
  Loaded loaded{DictDB_InitSysDict(path.c_str()), test::IndexContent()};
  DictDB_CleanUpSysDict();
  return loaded;
}

// The content without the record of the empty headword, which a source
// cannot hold (the salvage says so).
std::string WithoutEmptyHeadword(const std::string &content) {
  const std::string line = " \"\":";
  const std::size_t start = content.rfind(line, 0) == 0 ? 0 : content.find("\n" + line);
  if (start == std::string::npos) return content;
  const std::size_t from = start == 0 ? 0 : start + 1;
  return content.substr(0, from) + content.substr(content.find('\n', from) + 1);
}

void ExpectSalvageLoadsTheSame(const test::ScratchDir &dir, const std::string &plaintext,
                               const std::string &what) {
  SCOPED_TRACE(what);
  const Loaded damaged = Load(dir, plaintext);
  const SalvageResult salvage = Salvage_Read(plaintext);
  ASSERT_EQ(salvage.headerRead, damaged.status == KIVDICT_OK);
  if (!salvage.headerRead) return;
  // What pack does with the salvage once dump wrote it: read, serialize.
  const SourceReadResult read = SourceJson_Read(SourceJson_Write(salvage.source).text);
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  const Loaded repacked = Load(dir, DictSource_Serialize(read.source));
  ASSERT_EQ(repacked.status, KIVDICT_OK);
  bool leftOut = false;
  for (const std::string &note : salvage.notes) leftOut = leftOut || note.find("left out") != std::string::npos;
  EXPECT_EQ(repacked.content, leftOut ? WithoutEmptyHeadword(damaged.content) : damaged.content);
}

TEST(Salvage, KeepsWhatTheLibraryLoadsFromTheWholeFile) {
  test::ScratchDir dir;
  const std::string plaintext = Shapes();
  ExpectSalvageLoadsTheSame(dir, plaintext, "whole");
  const SalvageResult salvage = Salvage_Read(plaintext);
  ASSERT_EQ(salvage.source.records.size(), 4u);
  EXPECT_EQ(salvage.source.header.name, "Name \xC3\xA4");
  // "D\xE4" as the library reads it: D, then 0xE4 (õ in the host code page).
  EXPECT_EQ(salvage.source.header.description, "D\xC3\xB5");
  EXPECT_EQ(salvage.source.records[1].headword, "K\xC3\xB5se");
  ASSERT_EQ(salvage.source.records[2].entries.size(), 2u);
  EXPECT_EQ(salvage.source.records[2].entries[0].text1, "kurz");
  EXPECT_EQ(salvage.source.records[2].entries[1].text1, "ohn");
  const std::vector<std::string> expected = {
      "the header: the description is not valid UTF-8; written as the library reads it, \"D\xC3\xB5\"",
      "record 2 (\"K\xC3\xB5se\"): the headword is not valid UTF-8; written as the library reads it",
      "record 4 (\"\"): the headword becomes empty in the host code page, which a source cannot "
      "hold; the record is left out",
      "record 5 (\"Ende\"), entry 2, text1 is not valid UTF-8; written as the library reads it, \"?\""};
  EXPECT_EQ(salvage.notes, expected);
}

TEST(Salvage, KeepsWhatTheLibraryLoadsFromEveryCutAndGarbledByte) {
  test::ScratchDir dir;
  const std::string plaintext = Shapes();
  for (std::size_t cut = 0; cut < plaintext.size(); ++cut) {
    std::string damaged = plaintext.substr(0, cut);
    damaged.resize(format::PaddedSize(cut), '\x5A');  // the rest of the block is not zero
    ExpectSalvageLoadsTheSame(dir, damaged, "cut at " + std::to_string(cut));
  }
  std::mt19937 random(21);
  for (int i = 0; i < 600; ++i) {
    std::string damaged = plaintext;
    const std::size_t at = random() % damaged.size();
    damaged[at] = static_cast<char>(random());
    if (i % 3 == 0) damaged[random() % damaged.size()] = static_cast<char>(random() % 4);
    ExpectSalvageLoadsTheSame(dir, damaged, "byte " + std::to_string(at));
  }
}

}  // namespace
}  // namespace kivdict::tool
