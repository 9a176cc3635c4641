// The headword hash of headword_hash.h. A search walks on from the home slot
// to the first empty slot, wrapping at the end.
#include "index/headword_hash.h"

#include <cstring>
#include <utility>

#include "common/allocator.h"
#include "common/prefetch.h"

namespace kivdict {

namespace {

constexpr std::size_t kFirstCapacity = 512;
constexpr std::size_t kSlot = sizeof(std::uint32_t) + sizeof(void *);

// The slot where a search for hash starts: the hash scaled to the capacity.
std::size_t Home(const HeadwordHash *table, std::uint32_t hash) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * table->capacity) >> 32);
}

std::uint32_t SlotHash(const HeadwordHash *table, std::size_t i) {
  std::uint32_t hash;
  std::memcpy(&hash, table->slots + i * kSlot, sizeof hash);
  return hash;
}

HeadwordRecord *SlotRecord(const HeadwordHash *table, std::size_t i) {
  HeadwordRecord *record;
  std::memcpy(&record, table->slots + i * kSlot + sizeof(std::uint32_t), sizeof record);
  return record;
}

// Four fifths full at most.
bool Full(std::size_t count, std::size_t capacity) { return count * 5 >= capacity * 4; }

HeadwordHash *NewTable(std::size_t capacity) {
  const std::size_t header = (sizeof(HeadwordHash) + alignof(void *) - 1) / alignof(void *) *
                             alignof(void *);
  if (capacity > (SIZE_MAX - header) / kSlot) return nullptr;
  const std::size_t bytes = header + capacity * kSlot;
  auto *chunk = static_cast<unsigned char *>(Mem_AllocateChunk(bytes));
  if (chunk == nullptr) return nullptr;
  auto *table = reinterpret_cast<HeadwordHash *>(chunk);
  table->capacity = capacity;
  table->count = 0;
  table->bytes = bytes;
  table->slots = chunk + header;
  return table;
}

void Put(HeadwordHash *table, HeadwordRecord *record, std::uint32_t hash) {
  std::size_t i = Home(table, hash);
  while (SlotHash(table, i) != 0) {
    if (++i == table->capacity) i = 0;
  }
  unsigned char *slot = table->slots + i * kSlot;
  std::memcpy(slot, &hash, sizeof hash);
  std::memcpy(slot + sizeof hash, &record, sizeof record);
  ++table->count;
}

// The 64-bit finalizer of MurmurHash3: every bit of h affects every bit of
// the result.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint32_t HeadwordHash_Of(const char *text, std::size_t length) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  while (length >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = Mix(h ^ word);
    p += 8;
    length -= 8;
  }
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < length; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  h = Mix(h ^ last ^ 0x5851F42D4C957F2Dull);
  const auto hash = static_cast<std::uint32_t>(h);
  return hash != 0 ? hash : 1;  // 0 marks an empty slot
}

namespace {

// Grows the table (made when there is none) until it holds total records
// without being full; false, with the table released, when memory for it
// runs out.
bool Reserve(HeadwordHash **table, std::size_t total) {
  HeadwordHash *current = *table;
  if (current != nullptr && !Full(total, current->capacity)) return true;
  std::size_t capacity = current == nullptr ? kFirstCapacity : current->capacity;
  while (Full(total, capacity)) {
    if (capacity > SIZE_MAX / 2) {
      HeadwordHash_Release(table);
      return false;
    }
    capacity += capacity / 2;
  }
  if (current == nullptr || capacity != current->capacity) {
    HeadwordHash *grown = NewTable(capacity);
    if (grown == nullptr) {
      HeadwordHash_Release(table);
      return false;
    }
    if (current != nullptr) {
      for (std::size_t i = 0; i < current->capacity; ++i) {
        const std::uint32_t h = SlotHash(current, i);
        if (h != 0) Put(grown, SlotRecord(current, i), h);
      }
      HeadwordHash_Release(table);
    }
    *table = grown;
  }
  return true;
}

// Sorts entries by the top 22 bits of their hashes, which order the home
// slots of any table of up to four million slots: two passes of a radix
// sort over 11 bits each, through scratch and back.
void SortByHome(HeadwordHashEntry *entries, std::size_t count, HeadwordHashEntry *scratch) {
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  HeadwordHashEntry *from = entries;
  HeadwordHashEntry *to = scratch;
  for (unsigned shift : {32 - 2 * kBits, 32 - kBits}) {
    std::size_t start[kBuckets] = {};
    for (std::size_t i = 0; i < count; ++i) ++start[(from[i].hash >> shift) & (kBuckets - 1)];
    std::size_t at = 0;
    for (std::size_t &bucket : start) {
      const std::size_t n = bucket;
      bucket = at;
      at += n;
    }
    for (std::size_t i = 0; i < count; ++i) {
      to[start[(from[i].hash >> shift) & (kBuckets - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
}

}  // namespace

bool HeadwordHash_Add(HeadwordHash **table, HeadwordRecord *record, std::uint32_t hash) {
  if (!Reserve(table, HeadwordHash_Count(*table) + 1)) return false;
  Put(*table, record, hash);
  return true;
}

bool HeadwordHash_AddAll(HeadwordHash **table, HeadwordHashEntry *entries, std::size_t count,
                         HeadwordHashEntry *scratch) {
  if (count == 0) return true;
  if (!Reserve(table, HeadwordHash_Count(*table) + count)) return false;
  if (scratch != nullptr) SortByHome(entries, count, scratch);
  for (std::size_t i = 0; i < count; ++i) Put(*table, entries[i].record, entries[i].hash);
  return true;
}

HeadwordRecord *HeadwordHash_Find(const HeadwordHash *table, const char *text,
                                  std::uint32_t hash) {
  std::size_t i = Home(table, hash);
  for (;;) {
    const std::uint32_t h = SlotHash(table, i);
    if (h == 0) return nullptr;
    if (h == hash) {
      HeadwordRecord *record = SlotRecord(table, i);
      // The lines behind the record hold its first entries when the loader
      // placed them there.
      PrefetchBlock(record);
      if (std::strcmp(record->headword, text) == 0) return record;
    }
    if (++i == table->capacity) i = 0;
  }
}

void HeadwordHash_Release(HeadwordHash **table) {
  if (*table == nullptr) return;
  Mem_FreeChunk(*table, (*table)->bytes);
  *table = nullptr;
}

std::size_t HeadwordHash_Count(const HeadwordHash *table) {
  return table != nullptr ? table->count : 0;
}

std::size_t HeadwordHash_Bytes(const HeadwordHash *table) {
  return table != nullptr ? table->bytes : 0;
}

}  // namespace kivdict
