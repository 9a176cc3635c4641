// kivdict-bench-mem: resident and heap bytes that DictDB_InitSysDict adds,
// measured in a process of its own so that nothing else has touched the heap.
//   kivdict-bench-mem PATTERN
// Prints one JSON object: resident bytes before and after (from
// /proc/self/statm) and the heap bytes in use before and after (mallinfo2).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "kivdict/kivdict.h"

namespace {

unsigned long long ResidentBytes() {
  unsigned long long size = 0;
  unsigned long long resident = 0;
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

unsigned long long HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<unsigned long long>(info.uordblks + info.hblkhd);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivdict-bench-mem PATTERN\n");
    return 2;
  }
  // Warm up stdio and the allocator so that their first-use costs fall
  // before the first reading.
  std::FILE *warm = std::fopen("/proc/self/statm", "r");
  if (warm != nullptr) std::fclose(warm);
  const unsigned long long rssBefore = ResidentBytes();
  const unsigned long long heapBefore = HeapInUse();
  const KivDictStatus status = DictDB_InitSysDict(argv[1]);
  const unsigned long long rssAfter = ResidentBytes();
  const unsigned long long heapAfter = HeapInUse();
  std::printf(
      "{\"status\": %d, \"rss_before\": %llu, \"rss_after\": %llu, \"rss_added\": %llu, "
      "\"heap_before\": %llu, \"heap_after\": %llu, \"heap_added\": %llu, "
      "\"pointer_bytes\": %zu}\n",
      static_cast<int>(status), rssBefore, rssAfter, rssAfter - rssBefore, heapBefore,
      heapAfter, heapAfter - heapBefore, sizeof(void *));
  DictDB_CleanUpSysDict();
  return status == KIVDICT_OK ? 0 : 1;
}
