// The loader over damaged files: truncated at every kind of field, lengths
// and sizes far beyond the file, texts without their zero byte, entries
// whose texts overrun their text area, and memory running out at every
// allocation. Each must load what is whole, return 0 or 7, and leave memory
// clean (the sanitizer and valgrind runs of the suite check the last part).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "common/allocator.h"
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

// build(k) for the k in 0 to 15 that makes it end 2 bytes short of a block
// end, followed by those 2 bytes: a 4-byte field then crosses the file's end.
// build places an empty record of k bytes (EmptyRecord) where it is harmless.
PlainBuilder &EmptyRecord(PlainBuilder &b, std::size_t k) {
  // The record is a length k and then k zero bytes, with no entry count behind it, so raising k by
  // one moves everything after it by exactly one byte.
  return b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
}

// The loop has no upper bound: build must grow by one byte with each k, so that one of 16 tries
// fits. With 25 bytes at k = 0 (25 % 16 = 9), k = 5 gives 30 and 30 % 16 = 14.
PlainBuilder EndsTwoBytesIntoAField(const std::function<PlainBuilder(std::size_t)> &build) {
  for (std::size_t k = 0;; ++k) {
    PlainBuilder b = build(k);
    // 14 + 2 fills the block, so encryption has no zeros to add; padding would complete the cut
    // field and hide the damage.
    if (b.size() % 16 == 14) return b.Bytes(std::string("\x01\x02", 2));
  }
}

// The entry has no texts; its id goes into num0, the number that the index summaries show.
DictSourceRecord OneEntryRecord(std::string headword, std::uint32_t id) {
  DictSourceEntry entry;
  entry.num0 = id;
  return DictSourceRecord{std::move(headword), true, {entry}};
}

// Gives nullptr for a headword that is missing or has no entries, so callers check it first. The
// entry belongs to the loaded dictionary, so it must be used before the clean-up.
const StemSourceEntry *FirstEntry(const char *headword) {
  for (const auto &[word, entries] : test::SystemIndex()) {
    if (word == headword && !entries.empty()) return entries[0];
  }
  return nullptr;
}

// One damaged file and what must be left after loading it into an empty system dictionary.
struct DamagedCase {
  const char *name;
  std::string plaintext;   // encrypted whole blocks (padded with zeros)
  std::string rawTail;     // bytes appended to the ciphertext as they are
  std::int32_t code;
  // The expected IndexSummary(): each headword with a colon and the num0 of its entries. "A:1 C:"
  // means that C is indexed but holds no entry.
  const char *index;
  ResInfo info;
  std::function<void()> check;  // further expectations, or empty
};

std::vector<DamagedCase> DamagedCases() {
  std::vector<DamagedCase> cases;
  // Takes the cases that consist of whole blocks only; those with a raw tail are pushed directly
  // at the end.
  const auto add = [&](const char *name, PlainBuilder b, std::int32_t code, const char *index,
                       ResInfo info = kDefaultResInfo, std::function<void()> check = {}) {
    cases.push_back({name, b.str(), "", code, index, info, std::move(check)});
  };
  // One good record in front of the damage.
  const auto good = [] {
    // Whatever follows this record, A:1 must survive: damage behind a good header ends the load
    // but undoes nothing, and the result stays 0.
    PlainBuilder b;
    b.Header(1);
    b.Text("A").U32(1).Entry(1, "eins");
    return b;
  };

  // -- headers
  add("ends inside the reserved bytes", PlainBuilder().Bytes(std::string("Ddbd\0", 5))
                                            .Bytes(std::string(11, '\0')), 7, "");
  // In the version-2 headers cut off here and below, the number 5 is read whole, yet it must not
  // reach the resource information because the header did not finish.
  add("ends inside the name length", PlainBuilder().Header(2).U32(5).Bytes("\x01"), 7, "");
  add("ends inside the name", PlainBuilder().Header(2).U32(5).U32(50).Bytes("abc"), 7, "");
  add("ends inside the description",
      PlainBuilder().Header(2).U32(5).Text("Name").U32(40).Bytes("d"), 7, "");
  // One more than this length is 0 in 32-bit arithmetic, so a size worked out that way would look
  // tiny.
  add("name length 0xFFFFFFFF", PlainBuilder().Header(2).U32(5).U32(0xFFFFFFFFu), 7, "");
  add("description length 0xFFFFFFFF",
      PlainBuilder().Header(2).U32(5).Text("N").U32(0xFFFFFFFFu), 7, "");
  // A header text keeps its last byte when the zero byte is missing: "abc" stays "abc". Entry
  // texts behave differently, see the case with "abcd" below.
  add("name and description without zero byte",
      PlainBuilder().Header(2).U32(5).U32(3).Bytes("abc").U32(2).Bytes("de"), 0, "", {5, "abc", "de"});
  // The result is 7 for the magic, but the header is read to its end and its number and texts are
  // still merged.
  add("wrong magic, name without zero byte",
      PlainBuilder().Header(2, "Xdbd").U32(5).U32(3).Bytes("abc").U32(0), 7, "", {5, "abc", ""});

  // -- records
  {
    PlainBuilder b = good();
    b.U32(100).Bytes("xyz");
    add("ends inside a headword", b, 0, "A:1");
  }
  {
    PlainBuilder b = good();
    b.U32(0xFFFFFFFFu).Bytes("xyz");
    add("headword length 0xFFFFFFFF", b, 0, "A:1");
  }
  // B never gets a whole entry count, so it is not indexed at all. The empty record in front only
  // shifts the end of the file and leaves no trace in the index.
  add("ends inside an entry count", EndsTwoBytesIntoAField([&](std::size_t k) {
        PlainBuilder b = good();
        return EmptyRecord(b, k).Text("B");
      }), 0, "A:1");
  {
    // Here the count of C arrives whole, so C is indexed, but its only entry states 10 bytes of
    // text that the file does not hold and is lost.
    PlainBuilder b = good();
    b.Text("C").U32(1).U32(10).U32(3).U32(10).Bytes("abcd").Pad();
    add("ends inside an entry text", b, 0, "A:1 C:");
  }
  // The cut comes after the text-area size 10 and num0 = 3, in the length of text1.
  add("ends inside an entry length", EndsTwoBytesIntoAField([&](std::size_t k) {
        PlainBuilder b = good();
        return EmptyRecord(b, k).Text("C").U32(1).U32(10).U32(3);
      }), 0, "A:1 C:");
  {
    PlainBuilder b = good();
    b.Text("X").U32(5).Entry(1, "x").Entry(2, "y");
    add("ends after two of five entries", b, 0, "A:1 X:1,2");
  }
  {
    // The count must only limit the reading, not set a size: the outcome is the same as with a
    // count of five.
    PlainBuilder b = good();
    b.Text("X").U32(0xFFFFFFFFu).Entry(1, "x").Entry(2, "y");
    add("entry count 0xFFFFFFFF", b, 0, "A:1 X:1,2");
  }

  // -- entries
  {
    PlainBuilder b;
    b.Header(1);
    b.Text("A").U32(2);
    // An oversized text area alone does not cost an entry. Five bytes of text arrive whole here,
    // and the next entry has none. In 32-bit arithmetic 0xFFFFFFF0 plus 16 is 0, so adding
    // anything to such a size can wrap.
    b.RawEntry(0xFFFFFFFFu, 7, 5, std::string("word\0", 5));
    b.RawEntry(0xFFFFFFF0u, 8, 0, "");
    add("text-area size 0xFFFFFFFF", b, 0, "A:7,8", kDefaultResInfo,
        [] { ASSERT_NE(FirstEntry("A"), nullptr); EXPECT_STREQ(FirstEntry("A")->text1, "word"); });
  }
  {
    PlainBuilder b;
    b.Header(1);
    b.Text("A").U32(3);
    // Ten bytes do not fit a text area of 2, nor three bytes one of 0. Both entries are dropped,
    // but their bytes must still be read past, or entry 3 and the record B would start in the
    // wrong place.
    b.RawEntry(2, 1, 10, std::string("long text\0", 10));
    b.RawEntry(0, 2, 3, std::string("ab\0", 3));
    b.Entry(3, "fits");
    b.Text("B").U32(1).Entry(4, "b");
    add("texts need more than T: entries dropped", b, 0, "A:3 B:4", kDefaultResInfo,
        [] { ASSERT_NE(FirstEntry("A"), nullptr); EXPECT_STREQ(FirstEntry("A")->text1, "fits"); });
  }
  {
    PlainBuilder b;
    b.Header(1);
    // The text area of 7 is exactly 4 + 3 bytes, which leaves no room for a zero byte that the
    // file does not store.
    b.Text("A").U32(1);
    // text1 "abcd" without its zero byte, then text3 "xy".
    b.U32(7).U32(1).U32(4).Bytes("abcd").U32(0).U32(3).Bytes(std::string("xy\0", 3));
    // Length 0 for text4 to text8; the six zeros after them are num9, text10, num11, num12, num13
    // and text14.
    for (int i = 0; i < 5; ++i) b.U32(0);
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    add("entry text without zero byte", b, 0, "A:1", kDefaultResInfo, [] {
      const StemSourceEntry *e = FirstEntry("A");
      ASSERT_NE(e, nullptr);
      // The zero byte takes the place of the last stored byte, so "abcd" ends as "abc" and text3
      // behind it stays whole.
      EXPECT_STREQ(e->text1, "abc");
      EXPECT_STREQ(e->text3, "xy");
    });
  }
  {
    PlainBuilder b;
    b.Header(1);
    b.Text("A").U32(2);
    b.RawEntry(10, 1, 0xFFFFFFFFu, "abc");
    add("entry text length 0xFFFFFFFF", b, 0, "A:");
  }
  {
    PlainBuilder b;
    b.Header(1);
    b.Text("A").U32(1);
    // The length is below the text-area size, so comparing the two does not catch it; only the end
    // of the file does.
    b.RawEntry(0xFFFFFFFFu, 1, 0xFFFFFFF0u, "abc");
    add("entry text length far beyond a huge T", b, 0, "A:");
  }

  // -- the container
  cases.push_back({"incomplete last block", good().str(), "12345", 0, "A:1", kDefaultResInfo, {}});
  // Without one whole block there is no header to read, hence 7. The five loose bytes in the case
  // above follow whole blocks and change nothing.
  cases.push_back({"only an incomplete block", "", "0123456789", 7, "", kDefaultResInfo, {}});
  return cases;
}

class DamagedFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The failure setting and the system dictionary are shared by the whole process, so they are
    // reset even when a failed assertion ends a test early.
    Mem_FailAt(0);
    DictDB_CleanUpSysDict();
  }
  std::string Write(const std::string &plaintext, const std::string &rawTail = "") {
    const std::string path = dir_.File("file-" + std::to_string(files_++) + ".kdd");
    // Empty plaintext stays empty, so that the file holds nothing but the raw tail.
    const std::string cipher = plaintext.empty() ? std::string() : DictSource_Encrypt(plaintext);
    EXPECT_TRUE(DictSource_WriteBytes(path, cipher + rawTail));
    return path;
  }
  std::int32_t Load(const std::string &plaintext) {
    return DictFile_Load(SysDict_Instance(), Write(plaintext).c_str());
  }
  test::ScratchDir dir_;
  int files_ = 0;
};

TEST_F(DamagedFileTest, LoadsWhatIsWholeAndGoesOn) {
  const std::string next = DictSource_Serialize(
      DictSource{{}, {OneEntryRecord("Z", 26)}});
  for (const DamagedCase &c : DamagedCases()) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DictFile_Load(SysDict_Instance(), Write(c.plaintext, c.rawTail).c_str()), c.code);
    // The loader must pass over damage silently, on both streams.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(test::IndexSummary(), c.index);
    EXPECT_EQ(GetResInfo(), c.info);
    if (c.check) c.check();
    // The next file loads as if nothing had happened.
    EXPECT_EQ(Load(next), 0);
    // Appending is enough because the index is listed in order and Z sorts behind A, B, C and X:
    // "A:1" becomes "A:1 Z:26", and an empty index just "Z:26".
    const std::string after = std::string(c.index) + (*c.index != '\0' ? " " : "") + "Z:26";
    EXPECT_EQ(test::IndexSummary(), after);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(DamagedFileTest, LengthsBeyondTheFileAreNotAllocated) {
  // A stated length that the file cannot hold costs no allocation.
  PlainBuilder base;
  base.Header(1);
  base.Text("A").U32(1).Entry(1, "x");
  // Each pair of files takes the same way through the loader except for the huge length, so equal
  // allocation counts show that the length itself costs nothing. In the second pair neither file
  // has a header that loads.
  struct Case {
    const char *name;
    std::string plain;
    std::string damaged;
  } cases[] = {
      {"headword", PlainBuilder(base).str(), PlainBuilder(base).U32(0xFFFFFFF0u).str()},
      {"name", PlainBuilder().Header(0).str(),
       PlainBuilder().Header(2).U32(1).U32(0x7FFFFFF0u).str()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plainPath = Write(c.plain);
    const std::string damagedPath = Write(c.damaged);
    // The counter runs on through the whole process, so only differences are compared.
    std::uint64_t before = Mem_AllocationCount();
    DictFile_Load(SysDict_Instance(), plainPath.c_str());
    const std::uint64_t plainCount = Mem_AllocationCount() - before;
    DictDB_CleanUpSysDict();
    before = Mem_AllocationCount();
    DictFile_Load(SysDict_Instance(), damagedPath.c_str());
    EXPECT_EQ(Mem_AllocationCount() - before, plainCount);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(DamagedFileTest, MemoryRunningOutAtAnyAllocation) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 1;
  source.header.name = "Name";
  source.header.description = "Desc";
  for (const char *word : {"A", "B", "C"}) {
    source.records.push_back(OneEntryRecord(word, static_cast<std::uint32_t>(*word - 'A' + 1)));
  }
  // A second record for A makes the load also go through the merging into a headword that is
  // already there.
  source.records.push_back(OneEntryRecord("A", 4));
  const std::string path = Write(DictSource_Serialize(source));

  std::set<std::string> outcomes;
  bool sawNodeMessage = false;
  // Fails the first allocation, then the second and so on, loading the same file each time, until
  // a load ends before reaching allocation n.
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    const std::uint64_t before = Mem_AllocationCount();
    ::testing::internal::CaptureStdout();
    Mem_FailAt(n);
    const std::int32_t code = DictFile_Load(SysDict_Instance(), path.c_str());
    Mem_FailAt(0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const bool reached = Mem_AllocationCount() - before >= n;
    EXPECT_TRUE(code == 0 || code == 7);
    if (code == 7) {
      // A load that reports failure must not leave a half-made dictionary behind.
      EXPECT_EQ(SysDict_Instance().handle(), nullptr);
    }
    // This index shows that just B was lost: both records of A and the one of C are there,
    // although the message was printed.
    if (printed == "Kein Speicher mehr frei!\n" && test::IndexSummary() == "A:1,4 C:3") {
      sawNodeMessage = true;
    }
    outcomes.insert(test::IndexSummary());
    DictDB_CleanUpSysDict();
    // The failure was never met, so this load ran undisturbed and must succeed; it also supplies
    // the complete index expected below.
    if (!reached) {
      EXPECT_EQ(code, 0);
      break;
    }
    // Keeps the loop from running on forever if the loads never stop reaching the failing
    // allocation.
    ASSERT_LT(n, 200u);
  }
  // The record whose insertion failed took its entries with it, and the
  // records after it still loaded.
  EXPECT_TRUE(sawNodeMessage);
  EXPECT_TRUE(outcomes.count("A:1,4 B:2 C:3"));
}

}  // namespace
}  // namespace kivdict
