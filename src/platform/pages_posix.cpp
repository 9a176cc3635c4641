// Pages straight from the system on POSIX systems: anonymous mappings,
// aligned to huge pages by mapping more and trimming both ends, and advised
// for transparent huge pages where the kernel offers them.
#include <sys/mman.h>

#include <cstdint>

#include "platform/platform.h"

namespace kivdict {
namespace {

void *Map(std::size_t size) {
  void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

// A mapping of size bytes that starts on a huge-page boundary, so that the
// kernel can back the whole range with huge pages.
void *MapAligned(std::size_t size) {
  const std::size_t span = size + kPlatformHugePageSize;
  if (span < size) return nullptr;
  void *mapped = Map(span);
  if (mapped == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned =
      (start + kPlatformHugePageSize - 1) & ~(std::uintptr_t{kPlatformHugePageSize} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + span > tail) munmap(reinterpret_cast<void *>(tail), start + span - tail);
  return reinterpret_cast<void *>(aligned);
}

}  // namespace

void *Platform_MapPages(std::size_t size, bool huge) {
  if (!huge) return Map(size);
  void *pages = MapAligned(size);
#if defined(MADV_HUGEPAGE)
  // Fewer page faults and TLB misses; the kernel may decline.
  if (pages != nullptr) madvise(pages, size, MADV_HUGEPAGE);
#endif
  return pages;
}

void Platform_UnmapPages(void *pages, std::size_t size) {
  if (pages != nullptr) munmap(pages, size);
}

// A private anonymous mapping reads as zero where MADV_DONTNEED dropped its
// pages; part of a huge page is split off and given back as small pages.
bool Platform_DiscardPages(void *pages, std::size_t size) {
  if (size == 0) return true;
  return madvise(pages, size, MADV_DONTNEED) == 0;
}

}  // namespace kivdict
