// Allocation failure over whole cycles. A cycle loads a small set of files
// by pattern (two of format version 2, one of version 1 that shares a
// headword with them, one whose header fails, and three more, one of them
// with an entry larger than its texts), looks words up through a host
// chain and in the system dictionary, reads the resource information and
// cleans up. The sweep makes every allocation of the cycle fail in turn,
// once and from there on, and checks at every point: the cycle ends without
// a crash in a state the library allows (what it answers is a part of the
// full answer, never something else), the clean-up leaves the empty state,
// nothing leaked, and the next full cycle answers exactly as one without
// failure. Leaks are also caught by LeakSanitizer and valgrind, which run
// this suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "api/sys_dict.h"
#include "common/allocator.h"
#include "dictfile/dict_file_loader.h"
#include "index/headword_hash.h"
#include "source/dict_source.h"
#include "fuzz_support.h"
#include "reliability/reliability_support.h"
#include "support/res_info.h"
#include "support/test_paths.h"

namespace kivdict::test {
namespace {

// The last two reach the grown UTF-8 buffer of a word with many
// multi-byte characters, and a search key too long for the stack.
const std::string kWords[] = {"Haus", "a0", "a2", "b2", "c1", "\x8E" "rger", "fehlt", "e0",
                              std::string(30, '\x84'), std::string(300, 'x')};

struct CycleResult {
  KivDictStatus load = 0;
  ResInfo resources;
  std::vector<CycleLookup> lookups;
  bool emptyAfterCleanUp = false;
};

// Under LeakSanitizer, whether a leak check now finds blocks that nothing
// points to (and reports them); elsewhere valgrind's run of the suite and
// the leak check at exit see them.
bool LeaksFound() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// The three escaped fields of a record compared without their escape: when
// the escape's work buffer cannot be had, the field keeps the copied text.
std::string Unescaped(const char *field) {
  std::string text(field);
  for (std::size_t at = text.find("'||'"); at != std::string::npos; at = text.find("'||'", at + 3)) {
    text.erase(at + 1, 1);
  }
  return text;
}

bool SameUpToEscape(const StemSourceRecord &a, const StemSourceRecord &b) {
  if (SameRecord(a, b)) return true;
  StemSourceRecord x = a;
  StemSourceRecord y = b;
  auto sameField = [](char *fx, char *fy, std::size_t size) {
    if (Unescaped(fx) != Unescaped(fy)) return false;
    std::memset(fx, 0, size);
    std::memset(fy, 0, size);
    return true;
  };
  return sameField(x.text4, y.text4, sizeof x.text4) && sameField(x.text6, y.text6, sizeof x.text6) &&
         sameField(x.text7, y.text7, sizeof x.text7) && SameRecord(x, y);
}

// Whether part is a subsequence of whole, record by record.
bool IsPartOf(const std::vector<StemSourceRecord> &part, const std::vector<StemSourceRecord> &whole) {
  std::size_t j = 0;
  for (const StemSourceRecord &record : part) {
    while (j < whole.size() && !SameUpToEscape(record, whole[j])) ++j;
    if (j == whole.size()) return false;
    ++j;
  }
  return true;
}

// Every text that joining a part of the file texts, in order, can give.
std::set<std::string> Joins(const std::vector<std::string> &texts, const std::string &separator,
                            const std::string &none) {
  std::set<std::string> joins = {none};
  for (std::size_t mask = 1; mask < (std::size_t{1} << texts.size()); ++mask) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if ((mask >> i) & 1) joined += (joined.empty() ? "" : separator) + texts[i];
    }
    joins.insert(joined);
  }
  return joins;
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DictSource a = NumberedSource("a", 4, 2);
    a.records.push_back({"Haus", true, {TaggedEntry("a/Haus", 1), TaggedEntry("a/Haus2", 2)}});
    a.records.push_back({"\xC3\x84rger", true, {TaggedEntry("a/Aerger", 3)}});
    DictSource b = NumberedSource("b", 3);
    b.records.push_back({"Haus", false, {TaggedEntry("b/Haus", 4)}});
    DictSource c = NumberedSource("c", 2, 2);
    c.records.push_back({"Haus", true, {TaggedEntry("c/Haus", 5)}});
    DictSource broken = NumberedSource("d", 2);
    broken.header.magic = std::string("Ddbx\0", 5);
    // An entry with room to spare, and enough files to grow the name list.
    DictSource e = NumberedSource("e", 1);
    e.records[0].entries[0].textAreaSize = 400;
    for (const char *name : {"f.kdd", "g.kdd"}) {
      ASSERT_TRUE(DictSource_WriteFile(dir_.File(name), NumberedSource(name, 1)));
    }
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("e.kdd"), e));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("a.kdd"), a));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("b.kdd"), b));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("c.kdd"), c));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("d.kdd"), broken));
    pattern_ = dir_.path() + "/*.kdd";
  }

  CycleResult Cycle() {
    CycleResult result;
    result.load = DictDB_InitSysDict(pattern_.c_str());
    fuzz::CheckSystemDictionary();  // a valid tree of well-formed records
    for (const std::string &word : kWords) result.lookups.push_back(Lookup(word, host_.handle()));
    result.resources = GetResInfo();
    DictDB_CleanUpSysDict();
    const SystemDictionary &state = SysDict_Instance();
    result.emptyAfterCleanUp = state.handle() == nullptr && state.resourceNumber() == 0 &&
                               state.resourceName() == nullptr &&
                               state.resourceDescription() == nullptr;
    return result;
  }

  // A cycle whose nth allocation (and with sticky every later one) fails;
  // checks it against the full cycle, then runs a full cycle.
  void FailingCycle(const CycleResult &full, std::uint64_t n, bool sticky) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << (sticky ? " on" : ""));
    {
      Mem_FailAt(n, sticky);
      const CycleResult failed = Cycle();
      Mem_FailAt(0);
      EXPECT_TRUE(failed.load == KIVDICT_OK || failed.load == KIVDICT_E_NO_MATCH ||
                  failed.load == KIVDICT_E_LOAD)
          << failed.load;
      EXPECT_TRUE(failed.emptyAfterCleanUp);
      EXPECT_TRUE(failed.resources.number == 0 || failed.resources.number == 4 ||
                  failed.resources.number == 2)
          << failed.resources.number;
      EXPECT_EQ(Joins({"a", "c"}, " + ", "(undefined)").count(failed.resources.name), 1u)
          << failed.resources.name;
      EXPECT_EQ(Joins({"a description", "c description"}, " - ", "").count(
                    failed.resources.description),
                1u)
          << failed.resources.description;
      for (std::size_t w = 0; w < full.lookups.size(); ++w) {
        const CycleLookup &got = failed.lookups[w];
        SCOPED_TRACE(::testing::Message() << "word " << w);
        EXPECT_TRUE(got.restUntouched);
        if (got.status == KIVDICT_OK) {
          EXPECT_EQ(got.count, got.records.size());
          EXPECT_TRUE(IsPartOf(got.records, full.lookups[w].records));
        } else {
          // Only the search key can fail for memory; then nothing is written.
          EXPECT_EQ(got.status, KIVDICT_E_ARGUMENT);
          EXPECT_EQ(got.count, 16u);
        }
      }
    }
    EXPECT_FALSE(LeaksFound());

    const CycleResult again = Cycle();
    EXPECT_EQ(again.load, full.load);
    EXPECT_EQ(again.resources.number, full.resources.number);
    EXPECT_EQ(again.resources.name, full.resources.name);
    EXPECT_EQ(again.resources.description, full.resources.description);
    for (std::size_t w = 0; w < full.lookups.size(); ++w) {
      ASSERT_EQ(again.lookups[w].records.size(), full.lookups[w].records.size()) << "word " << w;
      for (std::size_t i = 0; i < again.lookups[w].records.size(); ++i) {
        EXPECT_TRUE(SameRecord(again.lookups[w].records[i], full.lookups[w].records[i]));
      }
    }
  }

  ScratchDir dir_;
  std::string pattern_;
  HostDictionary host_;
};

TEST_F(AllocationFailureTest, TheFullCycleAnswersEverything) {
  const CycleResult full = Cycle();
  EXPECT_EQ(full.load, KIVDICT_E_LOAD);  // d.kdd
  EXPECT_EQ(full.resources.number, 4u);
  EXPECT_EQ(full.resources.name, "a + c");
  EXPECT_EQ(full.resources.description, "a description - c description");
  // Haus: the host's two entries, then a's two, b's and c's in name order.
  EXPECT_EQ(Tags(full.lookups[0]), (std::vector<std::string>{"host \x84 one", "host two", "a/Haus",
                                                             "a/Haus2", "b/Haus", "c/Haus"}));
  EXPECT_EQ(Tags(full.lookups[2]), (std::vector<std::string>{"a2/0", "a2/1", "a2/2"}));
  EXPECT_EQ(Tags(full.lookups[5]), (std::vector<std::string>{"a/Aerger"}));
  EXPECT_TRUE(full.lookups[6].records.empty());
  EXPECT_EQ(Tags(full.lookups[7]), (std::vector<std::string>{"e0/0"}));
  EXPECT_TRUE(full.emptyAfterCleanUp);
}

TEST_F(AllocationFailureTest, EveryAllocationOfTheCycleFailsInTurn) {
  const CycleResult full = Cycle();
  const std::uint64_t before = Mem_AllocationCount();
  Cycle();
  const std::uint64_t allocations = Mem_AllocationCount() - before;
  ASSERT_GT(allocations, 20u);

  ::testing::internal::CaptureStdout();
  for (std::uint64_t n = 1; n <= allocations + 1; ++n) {
    FailingCycle(full, n, /*sticky=*/false);
    FailingCycle(full, n, /*sticky=*/true);
    if (HasFailure()) break;
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The only message the library prints on standard output.
  std::string rest = printed;
  for (std::size_t at; (at = rest.find("Kein Speicher mehr frei!\n")) != std::string::npos;) {
    rest.erase(at, 25);
  }
  EXPECT_EQ(rest, "");
  EXPECT_NE(printed, "") << "no tree node allocation failed";
  RecordProperty("allocations_per_cycle", static_cast<int>(allocations));
}

TEST(HeadwordHashFailureTest, LookupsAnswerFromTheTreeWhenTheHashCannotBeHad) {
  // Two files: the first makes the hash, the second, with as many new
  // headwords again, makes it grow. Every allocation of the two loads fails
  // in turn. Whether the hash was never made, was lost on the way, or is
  // whole, each headword of the tree is found with all its entries, and a
  // hash that is there holds every headword.
  ScratchDir dir;
  std::vector<std::string> paths;
  for (const char *prefix : {"a", "b"}) {
    DictSource source;
    for (int i = 0; i < 450; ++i) {
      DictSourceRecord record{prefix + std::to_string(i), true, {}};
      if (i % 16 == 0) {
        record.entries.push_back(TaggedEntry(record.headword, static_cast<std::uint32_t>(i)));
      }
      source.records.push_back(std::move(record));
    }
    paths.push_back(dir.File(std::string(prefix) + ".kdd"));
    ASSERT_TRUE(DictSource_WriteFile(paths.back(), source));
  }
  const auto loadBoth = [&] {
    for (const std::string &path : paths) DictFile_Load(SysDict_Instance(), path.c_str());
  };
  std::uint64_t before = Mem_AllocationCount();
  loadBoth();
  const std::uint64_t allocations = Mem_AllocationCount() - before;
  ASSERT_NE(SysDict_Instance().headwords(), nullptr);
  DictDB_CleanUpSysDict();

  ::testing::internal::CaptureStdout();
  int lost = 0;
  for (std::uint64_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n);
    Mem_FailAt(n);
    loadBoth();
    Mem_FailAt(0);
    const fuzz::ModelIndex view = fuzz::CheckSystemDictionary();
    const HeadwordHash *hash = SysDict_Instance().headwords();
    if (hash != nullptr) {
      EXPECT_EQ(HeadwordHash_Count(hash), view.size());
      fuzz::CheckLookupsOfSystemDictionary(view, 40);
    } else if (!view.empty()) {
      ++lost;
      fuzz::CheckLookupsOfSystemDictionary(view, view.size());
    }
    DictDB_CleanUpSysDict();
    if (HasFailure()) break;
  }
  ::testing::internal::GetCapturedStdout();
  // Each file's list of new headwords, the first table and its growth; the
  // sort's room is not needed.
  EXPECT_EQ(lost, 4);
}

}  // namespace
}  // namespace kivdict::test
