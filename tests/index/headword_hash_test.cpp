// HeadwordHash: every record added is found by its text and nothing else is,
// through growth of the table and its move to a fitting chunk; equal hashes
// of different texts are told apart; records far apart in the address space
// are told apart too, up to the regions a table has; and a table whose
// growth runs out of memory is gone, not partial.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "index/headword_hash.h"
#include "index/index.h"

namespace kivdict {
namespace {

struct RecordFree {
  void operator()(HeadwordRecord *record) const { HeadwordRecord_Free(record); }
};
using RecordPtr = std::unique_ptr<HeadwordRecord, RecordFree>;

RecordPtr Record(const std::string &text) {
  RecordPtr record(HeadwordRecord_Allocate(static_cast<std::uint32_t>(text.size())));
  std::memcpy(record->headword, text.data(), text.size());
  return record;
}

std::uint32_t HashOf(const std::string &text) { return HeadwordHash_Of(text.c_str(), text.size()); }

class HeadwordHashTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Mem_FailAt(0);
    HeadwordHash_Release(&table_);
  }
  HeadwordHash *table_ = nullptr;
};

TEST_F(HeadwordHashTest, FindsEveryRecordAddedThroughGrowth) {
  std::vector<RecordPtr> records;
  std::size_t bytes = 0;
  int growths = 0;
  for (int i = 0; i < 20000; ++i) {
    // Texts of every length from 0 on, sharing long prefixes.
    const std::string text = std::string(static_cast<std::size_t>(i % 23), 'x') + std::to_string(i);
    records.push_back(Record(text));
    ASSERT_TRUE(HeadwordHash_Add(&table_, records.back().get(), HashOf(text)));
    if (HeadwordHash_Bytes(table_) != bytes) ++growths;
    bytes = HeadwordHash_Bytes(table_);
  }
  EXPECT_GT(growths, 5);
  EXPECT_EQ(HeadwordHash_Count(table_), records.size());
  for (const RecordPtr &record : records) {
    const std::string text = record->headword;
    EXPECT_EQ(HeadwordHash_Find(table_, text.c_str(), HashOf(text)), record.get()) << text;
  }
  for (const char *missing : {"", "x", "xx20000", "0x", "19999x", "x19999"}) {
    EXPECT_EQ(HeadwordHash_Find(table_, missing, HashOf(missing)), nullptr) << missing;
  }
}

TEST_F(HeadwordHashTest, ManyAtOnceGoInWithOneGrowth) {
  std::vector<RecordPtr> records;
  auto batch = [&](int from, int to) {
    std::vector<HeadwordHashEntry> entries;
    for (int i = from; i < to; ++i) {
      const std::string text = "b" + std::to_string(i);
      records.push_back(Record(text));
      entries.push_back({HashOf(text), records.back().get()});
    }
    return entries;
  };
  // The first batch makes the table, sorted through scratch; the second
  // grows it once and goes in as it comes.
  std::vector<HeadwordHashEntry> first = batch(0, 30000);
  std::vector<HeadwordHashEntry> scratch(first.size());
  ASSERT_TRUE(HeadwordHash_AddAll(&table_, first.data(), first.size(), scratch.data()));
  EXPECT_EQ(HeadwordHash_Count(table_), 30000u);
  std::vector<HeadwordHashEntry> second = batch(30000, 50000);
  const std::uint64_t allocations = Mem_AllocationCount();
  ASSERT_TRUE(HeadwordHash_AddAll(&table_, second.data(), second.size(), nullptr));
  EXPECT_EQ(Mem_AllocationCount() - allocations, 1u);
  EXPECT_TRUE(HeadwordHash_AddAll(&table_, nullptr, 0, nullptr));
  EXPECT_EQ(HeadwordHash_Count(table_), records.size());
  for (const RecordPtr &record : records) {
    const std::string text = record->headword;
    ASSERT_EQ(HeadwordHash_Find(table_, text.c_str(), HashOf(text)), record.get()) << text;
  }
  // The scratch sort left the entries ordered by their hashes' top bits.
  for (std::size_t i = 1; i < first.size(); ++i) {
    ASSERT_LE(first[i - 1].hash >> 10, first[i].hash >> 10) << i;
  }
}

TEST_F(HeadwordHashTest, EqualHashesAreToldApartByText) {
  // Every record under the same hash: the table compares the texts.
  std::vector<RecordPtr> records;
  for (const char *text : {"Haus", "Hausboot", "Maus", ""}) {
    records.push_back(Record(text));
    ASSERT_TRUE(HeadwordHash_Add(&table_, records.back().get(), 7));
  }
  for (const RecordPtr &record : records) {
    EXPECT_EQ(HeadwordHash_Find(table_, record->headword, 7), record.get());
  }
  EXPECT_EQ(HeadwordHash_Find(table_, "Hau", 7), nullptr);
  EXPECT_EQ(HeadwordHash_Find(table_, "Haus", HashOf("Haus") == 7 ? 8 : HashOf("Haus")),
            nullptr);  // the right text under another hash is not looked at
  EXPECT_NE(HashOf("Haus"), 0u);
  EXPECT_EQ(HashOf("Haus"), HeadwordHash_Of("Hausboot", 4));  // the given bytes only
}

TEST_F(HeadwordHashTest, AGrowthWithoutMemoryReleasesTheTable) {
  std::vector<RecordPtr> records;
  // The first add creates the table (one chunk); find the add that grows it.
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 100000);
    const std::string text = "w" + std::to_string(i);
    records.push_back(Record(text));
    const std::size_t bytes = HeadwordHash_Bytes(table_);
    Mem_FailAt(1);
    const bool added = HeadwordHash_Add(&table_, records.back().get(), HashOf(text));
    Mem_FailAt(0);
    if (table_ == nullptr && i == 0) {
      EXPECT_FALSE(added);  // no memory for the first chunk
      ASSERT_TRUE(HeadwordHash_Add(&table_, records.back().get(), HashOf(text)));
      continue;
    }
    if (added) {
      EXPECT_EQ(HeadwordHash_Bytes(table_), bytes);  // no chunk was needed
      continue;
    }
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(HeadwordHash_Count(table_), 0u);
    break;
  }
}

TEST_F(HeadwordHashTest, FitMovesTheTableToTheSmallestChunkThatHoldsIt) {
  std::vector<RecordPtr> records;
  const auto addUpTo = [&](int count) {
    for (int i = static_cast<int>(records.size()); i < count; ++i) {
      const std::string text = "f" + std::to_string(i);
      records.push_back(Record(text));
      ASSERT_TRUE(HeadwordHash_Add(&table_, records.back().get(), HashOf(text)));
    }
  };
  const auto expectAllFound = [&] {
    EXPECT_EQ(HeadwordHash_Count(table_), records.size());
    for (const RecordPtr &record : records) {
      const std::string text = record->headword;
      ASSERT_EQ(HeadwordHash_Find(table_, text.c_str(), HashOf(text)), record.get()) << text;
    }
    EXPECT_EQ(HeadwordHash_Find(table_, "f-1", HashOf("f-1")), nullptr);
  };
  // Grow the table, then find the count just past its last growth: the
  // table is then far larger than what it holds.
  addUpTo(3000);
  const std::size_t grown = HeadwordHash_Bytes(table_);
  int count = 3000;
  while (HeadwordHash_Bytes(table_) == grown) addUpTo(++count);
  const std::size_t after = HeadwordHash_Bytes(table_);
  // Without memory for the new chunk the table stays as it was.
  Mem_FailAt(1, /*sticky=*/true);
  HeadwordHash_Fit(&table_);
  Mem_FailAt(0);
  ASSERT_NE(table_, nullptr);
  EXPECT_EQ(HeadwordHash_Bytes(table_), after);
  expectAllFound();

  HeadwordHash_Fit(&table_);
  ASSERT_NE(table_, nullptr);
  const std::size_t fitted = HeadwordHash_Bytes(table_);
  EXPECT_LT(fitted, after);
  expectAllFound();
  // A fitted table fits again as it is, and still grows.
  HeadwordHash_Fit(&table_);
  EXPECT_EQ(HeadwordHash_Bytes(table_), fitted);
  addUpTo(count + 2000);
  expectAllFound();
}

#if defined(__linux__)
TEST_F(HeadwordHashTest, RecordsFarApartAreFoundUpToTheRegionsATableHas) {
  if (sizeof(void *) < 8) GTEST_SKIP() << "32-bit addresses need no regions";
  // Address space only, with a page made usable wherever a record goes:
  // records 2 GiB and a little apart, each in a region of its own, and two
  // at the edges between two regions.
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  constexpr std::size_t kPage = 4096;
  const std::size_t span = static_cast<std::size_t>(
      (2 * (kHeadwordHashRegions + 1) + 2) * kGiB);
  void *reserved = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
  if (reserved == MAP_FAILED) GTEST_SKIP() << "no address space to reserve";
  auto *base = static_cast<unsigned char *>(reserved);
  const auto regionStart = reinterpret_cast<unsigned char *>(
      (reinterpret_cast<std::uintptr_t>(base) + 2 * kGiB - 1) & ~(2 * kGiB - 1));
  std::vector<HeadwordRecord *> records;
  std::vector<std::string> texts;
  const auto place = [&](unsigned char *at, const std::string &text) {
    unsigned char *page = reinterpret_cast<unsigned char *>(
        reinterpret_cast<std::uintptr_t>(at) & ~(std::uintptr_t{kPage} - 1));
    ASSERT_EQ(mprotect(page, 2 * kPage, PROT_READ | PROT_WRITE), 0);
    auto *record = reinterpret_cast<HeadwordRecord *>(at);
    std::memcpy(record->headword, text.c_str(), text.size() + 1);
    records.push_back(record);
    texts.push_back(text);
  };
  // The last record of the first region and the first of the next; then one
  // in each further region, at an offset that grows with it.
  place(regionStart + 2 * kGiB - 64, "edge-low");
  place(regionStart + 2 * kGiB, "edge-high");
  for (unsigned r = 2; r <= kHeadwordHashRegions; ++r) {
    place(regionStart + r * 2 * kGiB + r * 8 * kPage + 8 * r, "region" + std::to_string(r));
  }
  ASSERT_EQ(records.size(), kHeadwordHashRegions + 1u);
  for (std::size_t i = 0; i < kHeadwordHashRegions; ++i) {
    ASSERT_TRUE(HeadwordHash_Add(&table_, records[i], HashOf(texts[i]))) << texts[i];
  }
  for (std::size_t i = 0; i < kHeadwordHashRegions; ++i) {
    EXPECT_EQ(HeadwordHash_Find(table_, texts[i].c_str(), HashOf(texts[i])), records[i])
        << texts[i];
  }
  HeadwordHash_Fit(&table_);
  EXPECT_EQ(HeadwordHash_Find(table_, "edge-low", HashOf("edge-low")), records[0]);
  // One region more than the table has: the table is gone, not wrong.
  EXPECT_FALSE(HeadwordHash_Add(&table_, records.back(), HashOf(texts.back())));
  EXPECT_EQ(table_, nullptr);
  munmap(reserved, span);
}
#endif

}  // namespace
}  // namespace kivdict
