// Arena: blocks zero-filled and laid one after another, the newest given
// back or shrunk, marks and rewinds across chunks, the unused tail given
// back to the system and used again, whole chunks released,
// and every block and chunk failing through the allocation seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/allocator.h"
#include "common/arena.h"

namespace kivdict {
namespace {

bool AllZero(const void *block, std::size_t size) {
  const auto *bytes = static_cast<const unsigned char *>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Allocates a block and fills it with junk, as a loader fills what it gets.
unsigned char *Dirty(Arena &arena, std::size_t size) {
  auto *block = static_cast<unsigned char *>(Arena_Allocate(arena, size));
  if (block != nullptr) std::memset(block, 0xA5, size);
  return block;
}

class ArenaTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Mem_FailAt(0);
    Arena_Release(arena_);
  }
  Arena arena_;
};

TEST_F(ArenaTest, BlocksFollowEachOtherZeroFilledAndAligned) {
  std::vector<unsigned char *> blocks;
  for (std::size_t size : {1u, 7u, 8u, 13u, 100u, 3u}) {
    unsigned char *block = static_cast<unsigned char *>(Arena_Allocate(arena_, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kArenaAlignment, 0u);
    EXPECT_TRUE(AllZero(block, size));
    EXPECT_TRUE(Arena_Holds(arena_, block));
    if (!blocks.empty()) {
      // Each block right behind the one before it.
      const std::size_t before = static_cast<std::size_t>(block - blocks.back());
      EXPECT_GE(before, 1u);
      EXPECT_LE(before, Arena_Footprint(100));
    }
    std::memset(block, 0xFF, size);
    blocks.push_back(block);
  }
  EXPECT_EQ(blocks[1] - blocks[0], static_cast<std::ptrdiff_t>(Arena_Footprint(1)));
  EXPECT_EQ(blocks[5] - blocks[4], static_cast<std::ptrdiff_t>(Arena_Footprint(100)));
  int other = 0;
  EXPECT_FALSE(Arena_Holds(arena_, &other));
}

TEST_F(ArenaTest, GivenBackRoomIsHandedOutAgainZeroFilled) {
  unsigned char *first = Dirty(arena_, 40);
  unsigned char *second = Dirty(arena_, 200);
  ASSERT_NE(second, nullptr);
  Arena_FreeLast(arena_, second);
  unsigned char *again = static_cast<unsigned char *>(Arena_Allocate(arena_, 300));
  EXPECT_EQ(again, second);
  EXPECT_TRUE(AllZero(again, 300));

  // Shrinking the newest block gives back its tail: the next block starts
  // where the shrunk one ends, and is zero although the tail was written.
  std::memset(again, 0x5A, 300);
  Arena_ShrinkLast(arena_, again, 10);
  unsigned char *next = static_cast<unsigned char *>(Arena_Allocate(arena_, 100));
  EXPECT_EQ(next, again + Arena_Footprint(10));
  EXPECT_TRUE(AllZero(next, 100));
  EXPECT_EQ(again[0], 0x5A);  // the kept part stays as it was
  EXPECT_EQ(first[39], 0xA5);

  // Only the newest block can go; an older one, or one given back already,
  // stays where it is.
  Arena_FreeLast(arena_, first);
  Arena_ShrinkLast(arena_, again, 1);
  unsigned char *later = static_cast<unsigned char *>(Arena_Allocate(arena_, 8));
  EXPECT_EQ(later, next + Arena_Footprint(100));
  Arena_FreeLast(arena_, later);
  Arena_FreeLast(arena_, later);
  EXPECT_EQ(Arena_Allocate(arena_, 8), later);
}

TEST_F(ArenaTest, ChunksGrowAndLargeBlocksGetTheirOwn) {
  const std::uint64_t before = Mem_AllocationCount();
  std::size_t total = 0;
  for (int i = 0; i < 4000; ++i) {
    ASSERT_NE(Dirty(arena_, 500), nullptr);
    total += 500;
  }
  EXPECT_GE(arena_.chunkBytes, total);
  EXPECT_LT(arena_.chunkBytes, 4 * total);  // chunks double, so they do not run away
  // 4000 blocks and a handful of chunks.
  EXPECT_LT(Mem_AllocationCount() - before, 4000u + 10u);

  const std::size_t huge = std::size_t{40} << 20;  // beyond the largest regular chunk
  const std::size_t held = arena_.chunkBytes;
  unsigned char *block = static_cast<unsigned char *>(Arena_Allocate(arena_, huge));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(arena_.chunkBytes - held, huge);
  EXPECT_TRUE(AllZero(block, 4096));
  block[huge - 1] = 1;
  EXPECT_NE(Arena_Allocate(arena_, 16), nullptr);

  const std::uint64_t freed = Mem_FreeCount();
  Arena_Release(arena_);
  EXPECT_EQ(arena_.chunkBytes, 0u);
  EXPECT_GT(Mem_FreeCount() - freed, 1u);  // chunk by chunk, not block by block
  EXPECT_LT(Mem_FreeCount() - freed, 20u);
  EXPECT_FALSE(Arena_Holds(arena_, block));
}

TEST_F(ArenaTest, RewindGivesBackEverythingSinceTheMark) {
  ASSERT_NE(Dirty(arena_, 64), nullptr);
  const ArenaMark mark = Arena_Mark(arena_);
  const std::size_t held = arena_.chunkBytes;
  unsigned char *first = nullptr;
  for (int i = 0; i < 2000; ++i) {  // several chunks' worth
    unsigned char *block = Dirty(arena_, 1000);
    ASSERT_NE(block, nullptr);
    if (first == nullptr) first = block;
  }
  EXPECT_GT(arena_.chunkBytes, held);
  Arena_Rewind(arena_, mark);
  EXPECT_EQ(arena_.chunkBytes, held);
  unsigned char *again = static_cast<unsigned char *>(Arena_Allocate(arena_, 1000));
  EXPECT_EQ(again, first);
  EXPECT_TRUE(AllZero(again, 1000));

  // A mark taken before the first block gives back every chunk.
  Arena empty;
  const ArenaMark start = Arena_Mark(empty);
  ASSERT_NE(Dirty(empty, 100), nullptr);
  Arena_Rewind(empty, start);
  EXPECT_EQ(empty.chunkBytes, 0u);
  EXPECT_TRUE(AllZero(Arena_Allocate(empty, 100), 100));
  Arena_Release(empty);
}

// How many of the pages from `from` on are resident; -1 where that cannot
// be asked.
int ResidentPages(const void *from, std::size_t pages) {
#if defined(__linux__)
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(kPage - 1);
  std::vector<unsigned char> resident(pages);
  if (mincore(reinterpret_cast<void *>(start), pages * kPage, resident.data()) != 0) return -1;
  int count = 0;
  for (unsigned char page : resident) count += page & 1;
  return count;
#else
  static_cast<void>(from);
  static_cast<void>(pages);
  return -1;
#endif
}

TEST_F(ArenaTest, TheTailGivenBackIsHandedOutAgainZeroFilledInTheSameChunk) {
  constexpr std::size_t kPage = 4096;
  Arena_GiveBackTail(arena_);  // nothing to give back yet
  EXPECT_EQ(arena_.chunkBytes, 0u);

  unsigned char *kept = Dirty(arena_, 6000);
  // A block written over several pages and given back leaves junk behind
  // the top, in the page the top stands in and in whole pages after it.
  unsigned char *dropped = Dirty(arena_, 5 * kPage);
  ASSERT_NE(dropped, nullptr);
  Arena_FreeLast(arena_, dropped);
  const std::size_t held = arena_.chunkBytes;
  unsigned char *firstWholePage = reinterpret_cast<unsigned char *>(
      (reinterpret_cast<std::uintptr_t>(dropped) + kPage - 1) & ~std::uintptr_t{kPage - 1});
  ASSERT_NE(ResidentPages(firstWholePage, 4), 0);
  Arena_GiveBackTail(arena_);
  const int resident = ResidentPages(firstWholePage, 4);
  if (resident >= 0) {
    EXPECT_EQ(resident, 0);
  }

  unsigned char *next = static_cast<unsigned char *>(Arena_Allocate(arena_, 6 * kPage));
  EXPECT_EQ(next, dropped);
  EXPECT_TRUE(AllZero(next, 6 * kPage));
  EXPECT_EQ(arena_.chunkBytes, held);
  EXPECT_EQ(kept[0], 0xA5);
  EXPECT_EQ(kept[5999], 0xA5);

  // Given back again with the top on a page boundary and nothing behind it.
  Arena_ShrinkLast(arena_, next, static_cast<std::size_t>(firstWholePage - next));
  std::memset(next, 0x11, static_cast<std::size_t>(firstWholePage - next));
  Arena_GiveBackTail(arena_);
  unsigned char *after = static_cast<unsigned char *>(Arena_Allocate(arena_, kPage));
  EXPECT_EQ(after, next + Arena_Footprint(static_cast<std::size_t>(firstWholePage - next)));
  EXPECT_TRUE(AllZero(after, kPage));
  EXPECT_EQ(next[0], 0x11);
}

TEST_F(ArenaTest, BlocksAndChunksFailThroughTheSeam) {
  // The first block: the seam's allocation 1 is the block, 2 its chunk.
  for (std::uint64_t failing : {1u, 2u}) {
    SCOPED_TRACE(failing);
    Mem_FailAt(failing);
    EXPECT_EQ(Arena_Allocate(arena_, 32), nullptr);
    Mem_FailAt(0);
    EXPECT_EQ(arena_.chunkBytes, 0u);
  }
  unsigned char *block = static_cast<unsigned char *>(Arena_Allocate(arena_, 32));
  ASSERT_NE(block, nullptr);
  // A block from a chunk that is there already costs the seam one allocation.
  Mem_FailAt(1);
  EXPECT_EQ(Arena_Allocate(arena_, 32), nullptr);
  Mem_FailAt(0);
  EXPECT_EQ(Arena_Allocate(arena_, 32), block + Arena_Footprint(32));
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(ArenaTest, AReadPastABlockIsCaughtUnderAddressSanitizer) {
  auto *block = static_cast<volatile char *>(Arena_Allocate(arena_, 13));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(Arena_Allocate(arena_, 13), nullptr);
  EXPECT_DEATH(static_cast<void>(block[13]), "AddressSanitizer");
  Arena_FreeLast(arena_, const_cast<char *>(block));  // not the newest: stays
  EXPECT_DEATH(static_cast<void>(block[16]), "AddressSanitizer");
}
#endif

}  // namespace
}  // namespace kivdict
