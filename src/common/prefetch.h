// Cache prefetch hints for the load and lookup paths. A hint changes no
// result, only when memory is fetched; where the compiler has none it is
// nothing.
#pragma once

namespace kivdict {

// Starts fetching the cache line that holds address (null is fine).
inline void Prefetch(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// Starts fetching a block and the lines behind it together, rather than one
// after the other as reads reach them: a headword record or an entry with
// the first lines of its texts. REQUIRES: block is not null.
inline void PrefetchBlock(const void *block) {
  const auto *bytes = static_cast<const char *>(block);
  for (int line = 0; line < 6; ++line) Prefetch(bytes + 64 * line);
}

}  // namespace kivdict
