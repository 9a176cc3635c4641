// The arena of arena.h. A chunk starts with its header; blocks follow it at
// kArenaAlignment. The newest chunk tracks how far it has ever been handed
// out (clean): bytes below that may hold what a given-back block left, and
// are zeroed when they are handed out again; bytes above it are still as
// the system gave them, zero.
#include "common/arena.h"

#include <cstdint>
#include <cstring>

#include "common/allocator.h"
#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIVDICT_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVDICT_ARENA_ASAN 1
#endif
#endif

#if defined(KIVDICT_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace kivdict {

struct ArenaChunk {
  ArenaChunk *older;
  std::size_t size;          // of the whole chunk, header included
  unsigned char *clean;      // the arena's clean mark when a newer chunk took over
};

namespace {

// The first chunk is small, so that a small dictionary stays small; each
// further one doubles up to the largest regular size. A block that does not
// fit a regular chunk gets a chunk of its own size.
constexpr std::size_t kFirstChunkSize = std::size_t{64} << 10;
constexpr std::size_t kLargestChunkSize = std::size_t{32} << 20;

constexpr std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

constexpr std::size_t kHeaderSize = RoundUp(sizeof(ArenaChunk), kArenaAlignment);

#if defined(KIVDICT_ARENA_ASAN)
constexpr std::size_t kGap = 16;  // poisoned bytes behind every block
void Poison(const void *from, const void *to) {
  if (to > from) {
    ASAN_POISON_MEMORY_REGION(from, static_cast<const unsigned char *>(to) -
                                        static_cast<const unsigned char *>(from));
  }
}
void Unpoison(const void *from, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(from, size); }
#else
constexpr std::size_t kGap = 0;
void Poison(const void *, const void *) {}
void Unpoison(const void *, std::size_t) {}
#endif

unsigned char *Blocks(ArenaChunk *chunk) {
  return reinterpret_cast<unsigned char *>(chunk) + kHeaderSize;
}

unsigned char *End(ArenaChunk *chunk) {
  return reinterpret_cast<unsigned char *>(chunk) + chunk->size;
}

// The room a block of size bytes takes; 0 when that overflows.
std::size_t Footprint(std::size_t size) {
  if (size > SIZE_MAX - kArenaAlignment - kGap - kHeaderSize) return 0;
  return RoundUp(size == 0 ? 1 : size, kArenaAlignment) + kGap;
}

bool AddChunk(Arena &arena, std::size_t footprint) {
  const bool regular = footprint + kHeaderSize <= kLargestChunkSize;
  const std::size_t wanted = arena.nextChunkSize == 0 ? kFirstChunkSize : arena.nextChunkSize;
  std::size_t size = footprint + kHeaderSize > wanted ? footprint + kHeaderSize : wanted;
  size = Mem_ChunkSize(size);
  if (size == 0) return false;
  auto *chunk = static_cast<ArenaChunk *>(Mem_AllocateChunk(size));
  if (chunk == nullptr) return false;
  chunk->older = arena.newest;
  chunk->size = size;
  chunk->clean = nullptr;
  if (arena.newest != nullptr) arena.newest->clean = arena.clean;
  arena.newest = chunk;
  arena.top = Blocks(chunk);
  arena.end = End(chunk);
  arena.clean = arena.top;
  arena.chunkBytes += size;
  if (regular && wanted < kLargestChunkSize) {
    arena.nextChunkSize = wanted * 2;
  } else if (arena.nextChunkSize == 0) {
    arena.nextChunkSize = kFirstChunkSize;
  }
  Poison(arena.top, arena.end);
  return true;
}

void FreeChunk(Arena &arena, ArenaChunk *chunk) {
  arena.chunkBytes -= chunk->size;
  Unpoison(chunk, chunk->size);
  Mem_FreeChunk(chunk, chunk->size);
}

}  // namespace

void *Arena_Allocate(Arena &arena, std::size_t size) {
  if (!Mem_AllocationAllowed()) return nullptr;
  const std::size_t footprint = Footprint(size);
  if (footprint == 0) return nullptr;
  if (arena.newest == nullptr || footprint > static_cast<std::size_t>(arena.end - arena.top)) {
    if (!AddChunk(arena, footprint)) return nullptr;
  }
  unsigned char *block = arena.top;
  arena.top += footprint;
  arena.last = block;
  Unpoison(block, size);
  if (block < arena.clean) {
    const std::size_t dirty = static_cast<std::size_t>(arena.clean - block);
    std::memset(block, 0, dirty < size ? dirty : size);
  }
  if (arena.top > arena.clean) arena.clean = arena.top;
  return block;
}

void Arena_FreeLast(Arena &arena, void *block) {
  if (block == nullptr || block != arena.last) return;
  arena.top = arena.last;
  arena.last = nullptr;
  Poison(arena.top, arena.end);
}

void Arena_ShrinkLast(Arena &arena, void *block, std::size_t size) {
  if (block == nullptr || block != arena.last) return;
  unsigned char *top = arena.last + Footprint(size);
  if (top >= arena.top) return;
  arena.top = top;
  Poison(arena.last + size, arena.end);
}

ArenaMark Arena_Mark(const Arena &arena) { return {arena.newest, arena.top}; }

std::size_t Arena_Footprint(std::size_t size) { return Footprint(size); }

bool Arena_Holds(const Arena &arena, const void *block) {
  const auto *p = static_cast<const unsigned char *>(block);
  for (ArenaChunk *chunk = arena.newest; chunk != nullptr; chunk = chunk->older) {
    if (p >= Blocks(chunk) && p < End(chunk)) return true;
  }
  return false;
}

void Arena_Rewind(Arena &arena, const ArenaMark &mark) {
  while (arena.newest != nullptr && arena.newest != mark.chunk) {
    ArenaChunk *chunk = arena.newest;
    arena.newest = chunk->older;
    FreeChunk(arena, chunk);
    if (arena.newest != nullptr) {
      arena.end = End(arena.newest);
      arena.clean = arena.newest->clean;
      arena.top = arena.clean;
    }
  }
  arena.last = nullptr;
  if (arena.newest == nullptr) {
    arena.top = arena.end = arena.clean = nullptr;
    return;
  }
  if (mark.top != nullptr && mark.top < arena.top) arena.top = mark.top;
  Poison(arena.top, arena.end);
}

void Arena_GiveBackTail(Arena &arena) {
  if (arena.newest == nullptr) return;
  if (!Mem_DiscardChunkPages(arena.top, arena.end)) {
    arena.end = arena.top;
    return;
  }
  // The discarded pages are zero again; only the bytes between the top and
  // the first of them may still hold what given-back blocks left.
  constexpr std::uintptr_t kPage = kPlatformPageSize;
  auto *discarded = reinterpret_cast<unsigned char *>(
      (reinterpret_cast<std::uintptr_t>(arena.top) + kPage - 1) & ~(kPage - 1));
  if (discarded < arena.clean) arena.clean = discarded;
}

void Arena_Release(Arena &arena) {
  while (arena.newest != nullptr) {
    ArenaChunk *chunk = arena.newest;
    arena.newest = chunk->older;
    FreeChunk(arena, chunk);
  }
  arena = Arena{};
}

}  // namespace kivdict
