// HeadwordHash: a hash table of the headword records of one tree, so that a
// lookup finds a headword without walking the tree. The tree stays what
// holds the records; the table only points at them, and a table that is
// gone (memory ran out while it grew) leaves the tree to answer alone.
//
// Open addressing with linear probing over 64-bit slots in one chunk, 0 for
// an empty slot: the 32-bit hash of the slot's headword in the high half, the
// record in the low half, so that a slot is one memory access. A probe
// compares the hashes and reads a record only when they agree. Where
// pointers are 64 bits wide the low half names one of the table's regions,
// 2 GiB of address space each (kHeadwordHashRegions of them), and the
// record's place in it; a record outside the regions once they are all
// taken cannot be added, and the table is released then as when memory runs
// out. The table grows by half when it is four-fifths full; its capacity is
// whatever its chunk holds, and HeadwordHash_Fit moves it to the smallest
// chunk that holds its records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivdict/kivdict.h"

namespace kivdict {

inline constexpr unsigned kHeadwordHashRegions = sizeof(void *) > 4 ? 16 : 1;

// One chunk: this header, then the slots.
struct HeadwordHash {
  std::size_t capacity;
  std::size_t count;
  std::size_t bytes;  // of the chunk
  std::uint64_t *slots;
  unsigned regionCount;
  std::uintptr_t regions[kHeadwordHashRegions];  // the address each one starts at
};

// The hash of a headword's length bytes (its text up to the terminator).
std::uint32_t HeadwordHash_Of(const char *text, std::size_t length);

// Adds record under hash; the table is created when *table is null. A table
// holds a headword once: REQUIRES no record of the same text is in it. When
// memory to grow runs out, or the table cannot hold the record's address,
// the whole table is released (*table becomes null) and the result is false.
bool HeadwordHash_Add(HeadwordHash **table, HeadwordRecord *record, std::uint32_t hash);

// A record with the hash of its headword, waiting to be added.
struct HeadwordHashEntry {
  std::uint32_t hash;
  HeadwordRecord *record;
};

// Adds count entries as HeadwordHash_Add adds them one by one, but grown
// once for all of them and put in the order of their home slots, so that
// the table is written from its start to its end rather than all over. The
// entries are reordered; scratch, room for count more, serves the sort (when
// it is null they go in as they are).
bool HeadwordHash_AddAll(HeadwordHash **table, HeadwordHashEntry *entries, std::size_t count,
                         HeadwordHashEntry *scratch);

// The record whose headword equals text (of the given hash), or null.
// REQUIRES: table is not null.
HeadwordRecord *HeadwordHash_Find(const HeadwordHash *table, const char *text,
                                  std::uint32_t hash);

// Moves the table to the smallest chunk that holds its records without being
// full, when that chunk is smaller than the one it has, so that the memory
// it keeps follows what it holds rather than its last growth: for the end of
// a load. When memory for the new chunk cannot be had the table stays as it
// is.
void HeadwordHash_Fit(HeadwordHash **table);

// Frees the table (not the records); *table becomes null.
void HeadwordHash_Release(HeadwordHash **table);

// The table's records and its size in bytes (0 and 0 for null).
std::size_t HeadwordHash_Count(const HeadwordHash *table);
std::size_t HeadwordHash_Bytes(const HeadwordHash *table);

}  // namespace kivdict
