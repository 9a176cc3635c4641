// The headword index: DictTree, an AVL tree of opaque item pointers ordered
// by a compare callback, and the index records it holds (HeadwordRecord,
// StemSourceEntry, DictHandle; their layouts are in the public header).
// The index tree is DictTree_Create(HeadwordRecord_Compare,
// HeadwordRecord_Free, 0).
#pragma once

#include <cstddef>
#include <cstdint>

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

// Byte-wise unsigned comparison of the two headword texts: -1, 0 or +1.
std::int32_t KIVDICT_CALL HeadwordRecord_Compare(const void *a, const void *b);
// Frees the record's entry list and the record.
void KIVDICT_CALL HeadwordRecord_Free(void *record);
// Frees entry and every entry behind it. REQUIRES: entry is not null.
void StemSourceEntry_FreeList(StemSourceEntry *entry);

// Block sizes of the records: a headword record with L stored bytes, an entry
// with a text area of S bytes, each with its four zero bytes. 0 when the size
// does not fit into size_t.
std::size_t HeadwordRecord_BlockSize(std::uint32_t storedLength);
std::size_t StemSourceEntry_BlockSize(std::uint32_t textAreaSize);
// Zero-filled blocks of those sizes (through Mem_Calloc); null on failure.
HeadwordRecord *HeadwordRecord_Allocate(std::uint32_t storedLength);
StemSourceEntry *StemSourceEntry_Allocate(std::uint32_t textAreaSize);

}  // namespace kivdict
