// kivdict-bench-mem: the memory that DictDB_InitSysDict adds and that
// DictDB_CleanUpSysDict gives back, measured in a process of its own so that
// nothing else has touched the heap.
//   kivdict-bench-mem PATTERN
// Prints one JSON object: resident anonymous bytes before the load, after it
// and after the clean-up (RssAnon of /proc/self/status: the memory a load
// allocates, not the pages of the library's, libc's and LibTomCrypt's code
// that it runs for the first time, which are the files' pages shared with
// every process), the same for every resident page (from /proc/self/statm),
// the heap bytes in use before and
// after the load (mallinfo2), the time of the load and of the clean-up, and
// what the system dictionary's index holds: its arenas' chunks, its headword
// hash, and the resident bytes in huge pages.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "api/sys_dict.h"
#include "index/headword_hash.h"
#include "kivdict/kivdict.h"
#include "resident_bytes.h"

namespace {

using kivdict::bench::ResidentBytes;

// The RssAnon line of /proc/self/status, in bytes (every resident page when
// the line is missing).
unsigned long long AnonymousResidentBytes() {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return ResidentBytes();
  char line[256];
  unsigned long long kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    found = std::sscanf(line, "RssAnon: %llu kB", &kib) == 1;
  }
  std::fclose(f);
  return found ? kib * 1024 : ResidentBytes();
}

// The AnonHugePages line of /proc/self/smaps_rollup, in bytes (0 when the
// file or the line is missing).
unsigned long long HugePageBytes() {
  std::FILE *f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "AnonHugePages: %llu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib * 1024;
}

unsigned long long HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<unsigned long long>(info.uordblks + info.hblkhd);
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  HugePageBytes();
  AnonymousResidentBytes();
  const unsigned long long allBefore = ResidentBytes();
  const unsigned long long rssBefore = AnonymousResidentBytes();
  const unsigned long long heapBefore = HeapInUse();
  auto start = std::chrono::steady_clock::now();
  const KivDictStatus status = DictDB_InitSysDict(argv[1]);
  const double loadSeconds = Since(start);
  const unsigned long long rssAfter = AnonymousResidentBytes();
  const unsigned long long allAfter = ResidentBytes();
  const unsigned long long heapAfter = HeapInUse();
  const unsigned long long hugeAfter = HugePageBytes();
  const kivdict::SystemDictionary &blocks = kivdict::SysDict_Instance();
  const unsigned long long nodeChunks = blocks.nodes().chunkBytes;
  const unsigned long long recordChunks = blocks.records().chunkBytes;
  const unsigned long long hashBytes = kivdict::HeadwordHash_Bytes(blocks.headwords());
  start = std::chrono::steady_clock::now();
  DictDB_CleanUpSysDict();
  const double cleanupSeconds = Since(start);
  const unsigned long long rssCleaned = AnonymousResidentBytes();
  const unsigned long long added = rssAfter - rssBefore;
  const double givenBack =
      added > 0 ? static_cast<double>(rssAfter - rssCleaned) / static_cast<double>(added) : 1.0;
  std::printf(
      "{\"status\": %d, \"rss_before\": %llu, \"rss_after\": %llu, \"rss_added\": %llu, "
      "\"rss_after_cleanup\": %llu, \"given_back\": %.4f, \"heap_before\": %llu, "
      "\"heap_after\": %llu, \"heap_added\": %llu, \"huge_page_bytes\": %llu, "
      "\"node_chunk_bytes\": %llu, \"record_chunk_bytes\": %llu, \"hash_bytes\": %llu, "
      "\"load_seconds\": %.4f, \"cleanup_seconds\": %.4f, \"pointer_bytes\": %zu, "
      "\"all_pages_added\": %llu}\n",
      static_cast<int>(status), rssBefore, rssAfter, added, rssCleaned, givenBack, heapBefore,
      heapAfter, heapAfter - heapBefore, hugeAfter, nodeChunks, recordChunks, hashBytes,
      loadSeconds, cleanupSeconds, sizeof(void *), allAfter - allBefore);
  return status == KIVDICT_OK ? 0 : 1;
}
