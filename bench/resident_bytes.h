// The resident bytes of this process, every resident page (file pages
// included), from /proc/self/statm; 0 when it cannot be read.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace kivdict::bench {

inline std::uint64_t ResidentBytes() {
  unsigned long long size = 0;
  unsigned long long resident = 0;
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace kivdict::bench
