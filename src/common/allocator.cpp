// Heap allocation with a failure seam for tests; see allocator.h.
#include "common/allocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace kivdict {
namespace {

std::uint64_t allocationCount = 0;
std::uint64_t freeCount = 0;
std::uint64_t failAtCount = 0;  // absolute count at which to fail; 0 = never
bool failSticky = false;

bool ShouldFail() {
  ++allocationCount;
  if (failAtCount == 0) return false;
  if (allocationCount == failAtCount) return true;
  return failSticky && allocationCount > failAtCount;
}

constexpr std::size_t kPageSize = 4096;
// Transparent huge pages on x86 Linux; elsewhere only a rounding unit.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  if (size > SIZE_MAX - (unit - 1)) return 0;
  return (size + unit - 1) / unit * unit;
}

#if defined(__linux__)
// A mapping of size bytes that starts on a huge-page boundary: a larger one
// is mapped and trimmed at both ends, so that the kernel can back the whole
// range with huge pages.
void *MapAligned(std::size_t size) {
  const std::size_t span = size + kHugePageSize;
  if (span < size) return nullptr;
  void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + span > tail) munmap(reinterpret_cast<void *>(tail), start + span - tail);
  return reinterpret_cast<void *>(aligned);
}
#endif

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
#if defined(__linux__)
  if (rounded < kHugePageSize) {
    void *mapped =
        mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
  }
  void *chunk = MapAligned(rounded);
#if defined(MADV_HUGEPAGE)
  // Fewer page faults and TLB misses; the kernel may decline.
  if (chunk != nullptr) madvise(chunk, rounded, MADV_HUGEPAGE);
#endif
  return chunk;
#elif defined(_WIN32)
  return VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  return std::calloc(1, rounded);
#endif
}

void Mem_FreeChunk(void *chunk, std::size_t size) {
  if (chunk == nullptr) return;
  ++freeCount;
#if defined(__linux__)
  munmap(chunk, Mem_ChunkSize(size));
#elif defined(_WIN32)
  (void)size;
  VirtualFree(chunk, 0, MEM_RELEASE);
#else
  (void)size;
  std::free(chunk);
#endif
}

bool Mem_AllocationAllowed() { return !ShouldFail(); }

void Mem_FailAt(std::uint64_t n, bool sticky) {
  failAtCount = n == 0 ? 0 : allocationCount + n;
  failSticky = sticky;
}

std::uint64_t Mem_AllocationCount() { return allocationCount; }

std::uint64_t Mem_FreeCount() { return freeCount; }

}  // namespace kivdict
