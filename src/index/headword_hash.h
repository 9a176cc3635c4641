// HeadwordHash: a hash table of the headword records of one tree, so that a
// lookup finds a headword without walking the tree. The tree stays what
// holds the records; the table only points at them, and a table that is
// gone (memory ran out while it grew) leaves the tree to answer alone.
//
// Open addressing with linear probing over slots packed back to back in one
// chunk: the 32-bit hash of the slot's headword (0 for an empty slot), then
// the record, so that a slot is one memory access. A probe compares the
// hashes and reads a record only when they agree. The table grows by half
// when it is four-fifths full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivdict/kivdict.h"

namespace kivdict {

// One chunk: this header, then the slots.
struct HeadwordHash {
  std::size_t capacity;
  std::size_t count;
  std::size_t bytes;  // of the chunk
  unsigned char *slots;
};

// The hash of a headword's length bytes (its text up to the terminator).
std::uint32_t HeadwordHash_Of(const char *text, std::size_t length);

// Adds record under hash; the table is created when *table is null. A table
// holds a headword once: REQUIRES no record of the same text is in it. When
// memory to grow runs out the whole table is released (*table becomes null)
// and the result is false.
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

// Frees the table (not the records); *table becomes null.
void HeadwordHash_Release(HeadwordHash **table);

// The table's records and its size in bytes (0 and 0 for null).
std::size_t HeadwordHash_Count(const HeadwordHash *table);
std::size_t HeadwordHash_Bytes(const HeadwordHash *table);

}  // namespace kivdict
