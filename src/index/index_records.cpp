// The records of the headword index: the compare and free callbacks of the
// index tree, and the block shapes of headword records and entries. Each
// record and each entry is one zero-filled block (of the heap, or of an
// arena of the system dictionary) with four zero bytes behind its stored
// bytes, so that every text ends inside its block. The free callbacks are
// for heap blocks; arena blocks go with their arena.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/allocator.h"
#include "index/index.h"

namespace kivdict {
namespace {

constexpr std::size_t kTrailingZeros = 4;

// base + stored + 4, or 0 when that does not fit into size_t (only possible
// where size_t is 32 bits wide).
std::size_t BlockSize(std::size_t base, std::uint32_t stored) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (static_cast<std::size_t>(stored) > kMax - base - kTrailingZeros) return 0;
  return base + static_cast<std::size_t>(stored) + kTrailingZeros;
}

}  // namespace

std::int32_t KIVDICT_CALL HeadwordRecord_Compare(const void *a, const void *b) {
  return HeadwordRecord_Order(static_cast<const HeadwordRecord *>(a),
                              static_cast<const HeadwordRecord *>(b));
}

void StemSourceEntry_FreeList(StemSourceEntry *entry) {
  // Freed from the last entry back to the first, without recursion: reverse
  // the list, then free it from its new head.
  StemSourceEntry *reversed = nullptr;
  while (entry != nullptr) {
    StemSourceEntry *next = entry->next;
    entry->next = reversed;
    reversed = entry;
    entry = next;
  }
  while (reversed != nullptr) {
    StemSourceEntry *next = reversed->next;
    Mem_Free(reversed);
    reversed = next;
  }
}

void KIVDICT_CALL HeadwordRecord_Free(void *record) {
  auto *headword = static_cast<HeadwordRecord *>(record);
  if (headword->entries != nullptr) StemSourceEntry_FreeList(headword->entries);
  Mem_Free(headword);
}

std::size_t HeadwordRecord_BlockSize(std::uint32_t storedLength) {
  return BlockSize(offsetof(HeadwordRecord, headword), storedLength);
}

std::size_t StemSourceEntry_BlockSize(std::uint32_t textAreaSize) {
  return BlockSize(offsetof(StemSourceEntry, textArea), textAreaSize);
}

HeadwordRecord *HeadwordRecord_Allocate(std::uint32_t storedLength, Arena *arena) {
  const std::size_t size = HeadwordRecord_BlockSize(storedLength);
  if (size == 0) return nullptr;
  void *block = arena != nullptr ? Arena_Allocate(*arena, size) : Mem_Calloc(1, size);
  return static_cast<HeadwordRecord *>(block);
}

StemSourceEntry *StemSourceEntry_Allocate(std::uint32_t textAreaSize, Arena *arena) {
  const std::size_t size = StemSourceEntry_BlockSize(textAreaSize);
  if (size == 0) return nullptr;
  void *block = arena != nullptr ? Arena_Allocate(*arena, size) : Mem_Calloc(1, size);
  return static_cast<StemSourceEntry *>(block);
}

}  // namespace kivdict
