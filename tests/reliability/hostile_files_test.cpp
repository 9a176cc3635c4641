// Damaged and hostile files among good ones: every truncation of a real
// file, single-byte and single-bit flips of its plaintext and ciphertext,
// lengths that claim gigabytes, directories and unreadable files that match
// the pattern, and a pattern that matches thousands of files. Whatever the
// damaged file holds, the load neither crashes nor reads or writes outside
// its blocks (the sanitizer and valgrind runs of this suite check that), the
// index stays well-formed, and the good files of the same pattern load in
// full.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "api/sys_dict.h"
#include "source/dict_source.h"
#include "dictfile/dict_file_loader.h"
#include "fuzz_support.h"
#include "reliability/reliability_support.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"

namespace kivdict::test {
namespace {

namespace fs = std::filesystem;

// The byte offset behind each record of a serialized source (before the
// padding), so that a test knows which records a cut leaves whole.
std::vector<std::size_t> RecordEnds(const DictSource &source) {
  auto text = [](const std::optional<std::string> &t) -> std::size_t {
    return 4 + (t ? t->size() + 1 : 0);
  };
  std::size_t at = 27;
  if (source.header.version == 2) at += 4 + text(source.header.name) + text(source.header.description);
  std::vector<std::size_t> ends;
  for (const DictSourceRecord &record : source.records) {
    at += 4 + record.headword.size() + (record.storeTerminator ? 1 : 0) + 4;
    for (const DictSourceEntry &e : record.entries) {
      at += 4 + 6 * 4;
      for (const auto *t : {&e.text1, &e.text3, &e.text4, &e.text5, &e.text6, &e.text7, &e.text8,
                            &e.text10, &e.text14}) {
        at += text(*t);
      }
    }
    ends.push_back(at);
  }
  return ends;
}

// A directory with two good files around the file under test ("b.kdd"),
// and what the good files answer.
class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("a.kdd"), NumberedSource("gut", 5)));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("c.kdd"), NumberedSource("fein", 4, 2)));
    pattern_ = dir_.path() + "/*.kdd";
    ASSERT_EQ(DictDB_InitSysDict(pattern_.c_str()), KIVDICT_OK);
    for (const char *prefix : {"gut", "fein"}) {
      for (int i = 0; i < 5; ++i) {
        const std::string word = prefix + std::to_string(i);
        good_[word] = Tags(Lookup(word, &noChain_, 4));
      }
    }
    DictDB_CleanUpSysDict();
    EXPECT_EQ(good_["gut4"].size(), 2u);
    EXPECT_EQ(good_["fein4"].size(), 0u);
  }

  void TearDown() override { DictDB_CleanUpSysDict(); }

  // Loads the pattern with `bytes` as b.kdd; checks what must hold whatever
  // the bytes are, and leaves the result loaded.
  KivDictStatus LoadWith(const std::string &bytes) {
    EXPECT_TRUE(DictSource_WriteBytes(dir_.File("b.kdd"), bytes));
    const KivDictStatus code = DictDB_InitSysDict(pattern_.c_str());
    EXPECT_TRUE(code == KIVDICT_OK || code == KIVDICT_E_LOAD) << code;
    ExpectGoodFilesLoaded();
    return code;
  }

  void ExpectGoodFilesLoaded() {
    const fuzz::ModelIndex view = fuzz::CheckSystemDictionary();
    fuzz::CheckLookupsOfSystemDictionary(view, 4);
    for (const auto &[word, tags] : good_) {
      const CycleLookup result = Lookup(word, &noChain_, 4);
      ASSERT_EQ(result.status, KIVDICT_OK);
      // A damaged file may add entries under the same headword only if it
      // holds it; the tests' damaged files hold other headwords.
      EXPECT_EQ(Tags(result), tags) << word;
    }
  }

  ScratchDir dir_;
  std::string pattern_;
  DictHandle noChain_{};  // a host chain of one handle without a tree
  std::map<std::string, std::vector<std::string>> good_;
};

TEST_F(HostileFilesTest, EveryTruncationOfARealFile) {
  DictSource source = NumberedSource("teil", 6, 2);
  source.records[2].storeTerminator = false;
  const std::string plaintext = DictSource_Serialize(source);
  const std::string ciphertext = DictSource_Encrypt(plaintext);
  const std::vector<std::size_t> ends = RecordEnds(source);
  ASSERT_LE(ends.back(), plaintext.size());

  // Cut file bytes: only whole blocks decrypt. Every record that they hold
  // whole loads with all its entries; a record cut short keeps at most a
  // first part of its entries, never an entry the file does not hold.
  for (std::size_t cut = 0; cut <= ciphertext.size(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "ciphertext cut at " << cut);
    const KivDictStatus code = LoadWith(ciphertext.substr(0, cut));
    const std::size_t delivered = cut - cut % 16;
    for (std::size_t r = 0; r < source.records.size(); ++r) {
      const std::string word = "teil" + std::to_string(r);
      const std::vector<std::string> tags = Tags(Lookup(word, &noChain_, 4));
      const std::size_t all = r % 3 + 1;
      if (ends[r] <= delivered) {
        EXPECT_EQ(tags.size(), all) << word;
      } else {
        EXPECT_LE(tags.size(), all) << word;
      }
      for (std::size_t e = 0; e < tags.size(); ++e) EXPECT_EQ(tags[e], word + "/" + std::to_string(e));
    }
    EXPECT_EQ(code, fuzz::HeaderPasses(plaintext.substr(0, delivered)) ? KIVDICT_OK
                                                                        : KIVDICT_E_LOAD);
    DictDB_CleanUpSysDict();
  }

  // Cut plaintext, padded and encrypted again: the zero bytes behind a cut
  // read as numbers and lengths of 0, so only the whole records are sure.
  for (std::size_t cut = 0; cut <= ends.back(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "plaintext cut at " << cut);
    std::string part = plaintext.substr(0, cut);
    part.append((16 - part.size() % 16) % 16, '\0');
    LoadWith(DictSource_Encrypt(part));
    for (std::size_t r = 0; r < source.records.size() && ends[r] <= cut; ++r) {
      EXPECT_EQ(Tags(Lookup("teil" + std::to_string(r), &noChain_, 4)).size(), r % 3 + 1);
    }
    DictDB_CleanUpSysDict();
  }
}

TEST_F(HostileFilesTest, SingleByteAndBitFlips) {
  const DictSource source = NumberedSource("kipp", 6, 2);
  const std::string plaintext = DictSource_Serialize(source);
  const std::string ciphertext = DictSource_Encrypt(plaintext);
  std::mt19937 random(1230);
  for (int round = 0; round < 400; ++round) {
    const bool inPlaintext = round % 2 == 0;
    std::string bytes = inPlaintext ? plaintext : ciphertext;
    const std::size_t at = random() % bytes.size();
    // Half the rounds flip one bit, half replace the byte by another value.
    const auto flip = static_cast<unsigned char>(round % 4 < 2 ? 1u << (random() % 8)
                                                               : 1 + random() % 255);
    bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ flip);
    SCOPED_TRACE(::testing::Message() << (inPlaintext ? "plaintext" : "ciphertext") << " byte "
                                      << at << " ^ " << static_cast<int>(flip));
    LoadWith(inPlaintext ? DictSource_Encrypt(bytes) : bytes);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(HostileFilesTest, LengthsThatClaimGigabytes) {
  const PlainBuilder v1 = PlainBuilder().Header(1);
  const PlainBuilder v2 = PlainBuilder().Header(2).U32(7);

  // A record "riesig" with one entry whose text-area size and text lengths
  // are given, then a small well-formed record "danach".
  auto recordWith = [](std::uint32_t area, std::uint32_t text1Length, std::uint32_t count) {
    PlainBuilder b;
    b.Text("riesig").U32(count);
    b.U32(area).U32(1).U32(text1Length).Bytes(std::string("abc", 4));  // T, num0, text1
    for (int field = 0; field < 13; ++field) b.U32(0);
    return b.str();
  };
  const std::string after = PlainBuilder().Text("danach").U32(0).str();

  struct Case {
    const char *what;
    std::string plaintext;
    bool headerPasses;
  };
  std::vector<Case> cases;
  for (std::uint32_t huge : {0xFFFFFFFFu, 0xFFFFFFF9u, 0x80000000u, 0x40000000u}) {
    cases.push_back({"headword length", PlainBuilder(v1).U32(huge).Bytes("abc").str(), true});
    cases.push_back({"name length", PlainBuilder(v2).U32(huge).Bytes("Name").str(), false});
    cases.push_back({"description length", PlainBuilder(v2).Text("Name").U32(huge).str(), false});
    cases.push_back({"text-area size", v1.str() + recordWith(huge, 4, 1) + after, true});
    cases.push_back({"text length", v1.str() + recordWith(64, huge, 1) + after, true});
    cases.push_back({"entry count", v1.str() + recordWith(4, 4, huge), true});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plaintext = PlainBuilder().Bytes(c.plaintext).Pad().str();
    const KivDictStatus code = LoadWith(DictSource_Encrypt(plaintext));
    EXPECT_EQ(code, c.headerPasses ? KIVDICT_OK : KIVDICT_E_LOAD);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(HostileFilesTest, DirectoriesAndUnreadableFilesAmongGoodOnes) {
  fs::create_directory(dir_.File("b.kdd"));  // a directory that matches is skipped
  fs::create_directory(dir_.File("d.kdd"));
  ASSERT_TRUE(DictSource_WriteBytes(dir_.File("d.kdd/inner.kdd"), "not a dictionary"));
  EXPECT_EQ(DictDB_InitSysDict(pattern_.c_str()), KIVDICT_OK);
  ExpectGoodFilesLoaded();
  DictDB_CleanUpSysDict();

  // A directory opened as a file fails like any file that cannot be read,
  // and changes nothing.
  EXPECT_EQ(DictFile_Load(SysDict_Instance(), dir_.File("b.kdd").c_str()), KIVDICT_E_LOAD);
  EXPECT_EQ(SysDict_Instance().handle(), nullptr);

#if !defined(_WIN32)
  // Links to a directory, to nothing and to an endless device; a file
  // without read permission (unless the tests run as root); a FIFO, which
  // once blocked the whole load in its open (a hang here shows up as the
  // test's timeout).
  fs::create_directory_symlink(dir_.File("d.kdd"), dir_.File("e.kdd"));
  fs::create_symlink(dir_.File("missing"), dir_.File("f.kdd"));
  fs::create_symlink("/dev/zero", dir_.File("g.kdd"));
  ASSERT_EQ(mkfifo(dir_.File("i.kdd").c_str(), 0600), 0);
  ASSERT_TRUE(DictSource_WriteFile(dir_.File("h.kdd"), NumberedSource("geheim", 2)));
  chmod(dir_.File("h.kdd").c_str(), 0);
  const bool readable = access(dir_.File("h.kdd").c_str(), R_OK) == 0;
  EXPECT_EQ(DictDB_InitSysDict(pattern_.c_str()), KIVDICT_E_LOAD);
  ExpectGoodFilesLoaded();
  EXPECT_EQ(Lookup("geheim1", &noChain_, 4).records.size(), readable ? 2u : 0u);
  chmod(dir_.File("h.kdd").c_str(), 0600);
#endif
}

TEST(ManyFilesTest, APatternMatchingThousandsOfFiles) {
  // 3000 files, each with a headword of its own and one entry under a
  // shared headword; every 97th file is damaged in a different way.
  ScratchDir dir;
  constexpr int kFiles = 3000;
  std::vector<std::string> sharedTags;
  int damaged = 0;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.kdd", i);
    const std::string tag = "f" + std::to_string(i);
    DictSource source;
    source.records.push_back({"eigen" + std::to_string(i), true, {TaggedEntry(tag, 0)}});
    source.records.push_back({"gemeinsam", true, {TaggedEntry(tag, static_cast<std::uint32_t>(i))}});
    std::string bytes = DictSource_Encrypt(DictSource_Serialize(source));
    if (i % 97 == 5) {
      ++damaged;
      switch (damaged % 3) {
        case 0: bytes.resize(20); break;               // cut inside the header
        case 1: bytes[3] = static_cast<char>(bytes[3] ^ 0x40); break;  // a garbled first block
        default: bytes = std::string(48, '\xFF'); break;               // noise
      }
    } else {
      sharedTags.push_back(tag);
    }
    ASSERT_TRUE(DictSource_WriteBytes(dir.File(name), bytes));
  }
  const std::string pattern = dir.path() + "/*.kdd";
  EXPECT_EQ(DictDB_InitSysDict(pattern.c_str()), KIVDICT_E_LOAD);
  fuzz::CheckSystemDictionary();
  ASSERT_NE(SysDict_Instance().handle(), nullptr);
  EXPECT_EQ(SysDict_Instance().handle()->tree->count, sharedTags.size() + 1);

  DictHandle noChain{};
  const CycleLookup shared = Lookup("gemeinsam", &noChain, kFiles);
  ASSERT_EQ(shared.status, KIVDICT_OK);
  EXPECT_EQ(Tags(shared), sharedTags);  // in name order
  EXPECT_EQ(Tags(Lookup("eigen2999", &noChain)), (std::vector<std::string>{"f2999"}));
  EXPECT_TRUE(Lookup("eigen5", &noChain).records.empty());  // f0005 is damaged
  DictDB_CleanUpSysDict();
}

}  // namespace
}  // namespace kivdict::test
