// Heap allocation with a failure seam for tests; see allocator.h.
#include "common/allocator.h"

#include <cstdlib>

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

void Mem_FailAt(std::uint64_t n, bool sticky) {
  failAtCount = n == 0 ? 0 : allocationCount + n;
  failSticky = sticky;
}

std::uint64_t Mem_AllocationCount() { return allocationCount; }

std::uint64_t Mem_FreeCount() { return freeCount; }

}  // namespace kivdict
