// The headword index: DictTree, an AVL tree of opaque item pointers ordered
// by a compare callback, and the index records it holds (HeadwordRecord,
// StemSourceEntry, DictHandle; their layouts are in the public header).
// The index tree is DictTree_Create(HeadwordRecord_Compare,
// HeadwordRecord_Free, 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arena.h"
#include "kivdict/kivdict.h"

namespace kivdict {

// A new, empty tree; null when the block cannot be allocated.
DictTree *DictTree_Create(DictTreeCompareFn compare, DictTreeFreeFn freeItem,
                          std::uint32_t maxCount);
// 1 when inserted; 0 when the tree is null, full, holds an equal item, or no
// node could be allocated ("Kein Speicher mehr frei!\n" on standard output).
// On 0 the caller keeps the item.
std::int32_t DictTree_Insert(DictTree *tree, void *item);
// The item that compares equal to key, or null. Reads only.
void *DictTree_Find(const DictTree *tree, const void *key);
// Frees every node and item (post-order) and the tree; 1, or 0 for null.
std::int32_t DictTree_Destroy(DictTree *tree);

// Find and insert in one descent, for a loader that merges records: the
// item already in the tree that compares equal to item (*inserted false,
// nothing changed or allocated), or item itself once DictTree_Insert's
// algorithm has put it in (*inserted true), or null when its node could not
// be allocated (the message printed, the tree unchanged). The new node comes
// from nodes when it is given, else from the heap. The item limit is not
// looked at. REQUIRES: tree is not null.
void *DictTree_FindOrInsert(DictTree *tree, void *item, bool *inserted, Arena *nodes = nullptr);

// Byte-wise unsigned comparison of the two headword texts: -1, 0 or +1.
std::int32_t KIVDICT_CALL HeadwordRecord_Compare(const void *a, const void *b);
// Frees the record's entry list and the record.
void KIVDICT_CALL HeadwordRecord_Free(void *record);
// Frees entry and every entry behind it. REQUIRES: entry is not null.
void StemSourceEntry_FreeList(StemSourceEntry *entry);

// The order of HeadwordRecord_Compare between a record's headword and a
// text: -1, 0 or +1.
inline std::int32_t HeadwordRecord_OrderText(const HeadwordRecord *a, const char *text) {
  const auto *p = reinterpret_cast<const unsigned char *>(a->headword);
  const auto *q = reinterpret_cast<const unsigned char *>(text);
  for (;; ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
    if (*p == 0) return 0;
  }
}

// HeadwordRecord_Compare, for callers that can have it inline.
inline std::int32_t HeadwordRecord_Order(const HeadwordRecord *a, const HeadwordRecord *b) {
  return HeadwordRecord_OrderText(a, b->headword);
}

// Block sizes of the records: a headword record with L stored bytes, an entry
// with a text area of S bytes, each with its four zero bytes. 0 when the size
// does not fit into size_t.
std::size_t HeadwordRecord_BlockSize(std::uint32_t storedLength);
std::size_t StemSourceEntry_BlockSize(std::uint32_t textAreaSize);
// Zero-filled blocks of those sizes, from arena when one is given, else
// through Mem_Calloc; null on failure.
HeadwordRecord *HeadwordRecord_Allocate(std::uint32_t storedLength, Arena *arena = nullptr);
StemSourceEntry *StemSourceEntry_Allocate(std::uint32_t textAreaSize, Arena *arena = nullptr);

}  // namespace kivdict
