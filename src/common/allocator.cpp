// Heap allocation with a failure seam for tests; see allocator.h.
#include "common/allocator.h"

#include <cstdlib>

#include "platform/platform.h"

namespace kivdict {
namespace {

std::uint64_t allocationCount = 0;
std::uint64_t freeCount = 0;
std::uint64_t failAtCount = 0;  // absolute count at which to fail; 0 = never
bool failSticky = false;

// The call is counted before the test, so a refused allocation counts too. After 10 calls,
// Mem_FailAt(2) sets failAtCount to 12: call 11 succeeds, call 12 fails, and later ones fail only
// when sticky.
bool ShouldFail() {
  ++allocationCount;
  if (failAtCount == 0) return false;
  if (allocationCount == failAtCount) return true;
  return failSticky && allocationCount > failAtCount;
}

constexpr std::size_t kPageSize = kPlatformPageSize;
constexpr std::size_t kHugePageSize = kPlatformHugePageSize;

// Returns 0 when rounding up would overflow; Mem_AllocateChunk turns that into a null result.
std::size_t RoundUp(std::size_t size, std::size_t unit) {
  if (size > SIZE_MAX - (unit - 1)) return 0;
  return (size + unit - 1) / unit * unit;
}

}  // namespace

void *Mem_Malloc(std::size_t size) {
  if (ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void *Mem_Calloc(std::size_t count, std::size_t size) {
  if (ShouldFail()) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void *Mem_Realloc(void *block, std::size_t size) {
  if (ShouldFail()) return nullptr;
  // Asking for one byte instead of none keeps realloc from freeing the block and returning null,
  // which callers would take for a failure that left it intact.
  return std::realloc(block, size == 0 ? 1 : size);
}

void Mem_Free(void *block) {
  if (block != nullptr) ++freeCount;
  std::free(block);
}

std::size_t Mem_ChunkSize(std::size_t size) {
  const std::size_t pages = RoundUp(size == 0 ? 1 : size, kPageSize);
  return pages >= kHugePageSize ? RoundUp(pages, kHugePageSize) : pages;
}

void *Mem_AllocateChunk(std::size_t size) {
  if (ShouldFail()) return nullptr;
  const std::size_t rounded = Mem_ChunkSize(size);
  if (rounded == 0) return nullptr;
  return Platform_MapPages(rounded, rounded >= kHugePageSize);
}

void Mem_FreeChunk(void *chunk, std::size_t size) {
  if (chunk == nullptr) return;
  ++freeCount;
  // Mem_ChunkSize gives the same result for a size and for its rounded form, so either one unmaps
  // the full length that was mapped.
  Platform_UnmapPages(chunk, Mem_ChunkSize(size));
}

// Rounds inward, so a page only partly in the range keeps its contents. With 4096-byte pages,
// offsets 5000 to 13000 discard just 8192 to 12288.
bool Mem_DiscardChunkPages(void *from, void *to) {
  const auto first = RoundUp(reinterpret_cast<std::uintptr_t>(from), kPageSize);
  const auto last = reinterpret_cast<std::uintptr_t>(to) / kPageSize * kPageSize;
  if (first >= last) return true;
  return Platform_DiscardPages(reinterpret_cast<void *>(first), last - first);
}

bool Mem_AllocationAllowed() { return !ShouldFail(); }

void Mem_FailAt(std::uint64_t n, bool sticky) {
  failAtCount = n == 0 ? 0 : allocationCount + n;
  failSticky = sticky;
}

std::uint64_t Mem_AllocationCount() { return allocationCount; }

std::uint64_t Mem_FreeCount() { return freeCount; }

}  // namespace kivdict
