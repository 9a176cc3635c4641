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
constexpr std::size_t kSlot = sizeof(std::uint64_t);

// The low half of a slot: where pointers are 64 bits wide, the region's
// number in the top kRegionBits and the record's offset in it, in units of
// its alignment, below; where they are 32 bits wide, the address itself (one
// region, at 0).
constexpr bool kWidePointers = sizeof(void *) > 4;
constexpr unsigned kAlignBits = kWidePointers ? 3 : 0;
constexpr unsigned kRegionBits = kWidePointers ? 4 : 0;
constexpr unsigned kOffsetBits = 32 - kRegionBits;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
constexpr unsigned kRegionShift = kOffsetBits + kAlignBits;  // address bits a region spans
static_assert(kHeadwordHashRegions == 1u << kRegionBits);
static_assert(alignof(HeadwordRecord) >= (std::size_t{1} << kAlignBits));

constexpr std::size_t kHeader =
    (sizeof(HeadwordHash) + alignof(std::uint64_t) - 1) / alignof(std::uint64_t) *
    alignof(std::uint64_t);

// The number of the region that holds address, taken when it is new; the
// region count when there is no room for it.
unsigned RegionOf(HeadwordHash *table, std::uintptr_t address) {
  std::uintptr_t start = 0;
  if constexpr (kRegionBits != 0) start = address >> kRegionShift << kRegionShift;
  for (unsigned r = 0; r < table->regionCount; ++r) {
    if (table->regions[r] == start) return r;
  }
  if (table->regionCount == kHeadwordHashRegions) return kHeadwordHashRegions;
  table->regions[table->regionCount] = start;
  return table->regionCount++;
}

// The slot of record under hash, or 0 when the table cannot hold the record.
std::uint64_t SlotOf(HeadwordHash *table, const HeadwordRecord *record, std::uint32_t hash) {
  const auto address = reinterpret_cast<std::uintptr_t>(record);
  if ((address & ((std::uintptr_t{1} << kAlignBits) - 1)) != 0) return 0;
  const unsigned region = RegionOf(table, address);
  if (region == kHeadwordHashRegions) return 0;
  const std::uint64_t offset = (address - table->regions[region]) >> kAlignBits;
  return std::uint64_t{hash} << 32 | std::uint64_t{region} << kOffsetBits | offset;
}

std::uint32_t SlotHash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }

HeadwordRecord *SlotRecord(const HeadwordHash *table, std::uint64_t slot) {
  const auto region = static_cast<unsigned>((slot & 0xFFFFFFFFu) >> kOffsetBits);
  const auto offset = static_cast<std::uintptr_t>(slot & kOffsetMask);
  return reinterpret_cast<HeadwordRecord *>(table->regions[region] + (offset << kAlignBits));
}

// The slot where a search for hash starts: the hash scaled to the capacity.
std::size_t Home(const HeadwordHash *table, std::uint32_t hash) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * table->capacity) >> 32);
}

// Four fifths full at most.
bool Full(std::size_t count, std::size_t capacity) { return count * 5 >= capacity * 4; }

// The bytes of the chunk of a table of at least capacity slots; 0 when that
// does not fit into size_t (Mem_ChunkSize's rounding included).
std::size_t ChunkBytes(std::size_t capacity) {
  if (capacity > (SIZE_MAX - kHeader) / kSlot) return 0;
  return Mem_ChunkSize(kHeader + capacity * kSlot);
}

// The smallest capacity that holds count records without being full.
std::size_t CapacityFor(std::size_t count) {
  std::size_t capacity = count + count / 4;
  while (Full(count, capacity)) ++capacity;
  return capacity;
}

// An empty table of at least capacity slots, and of as many more as its
// chunk holds, with the regions of like (none when it is null).
HeadwordHash *NewTable(std::size_t capacity, const HeadwordHash *like) {
  const std::size_t bytes = ChunkBytes(capacity);
  if (bytes == 0) return nullptr;
  auto *chunk = static_cast<unsigned char *>(Mem_AllocateChunk(bytes));
  if (chunk == nullptr) return nullptr;
  auto *table = reinterpret_cast<HeadwordHash *>(chunk);
  table->capacity = (bytes - kHeader) / kSlot;
  table->count = 0;
  table->bytes = bytes;
  table->regionCount = 0;
  if (like != nullptr) {
    table->regionCount = like->regionCount;
    std::memcpy(table->regions, like->regions, sizeof table->regions);
  }
  table->slots = reinterpret_cast<std::uint64_t *>(chunk + kHeader);
  return table;
}

void PutSlot(HeadwordHash *table, std::uint64_t slot) {
  std::size_t i = Home(table, SlotHash(slot));
  while (table->slots[i] != 0) {
    if (++i == table->capacity) i = 0;
  }
  table->slots[i] = slot;
  ++table->count;
}

// Every slot of from into to (of the same regions), in the order of from's
// slots: nearly the order of their homes in to as well.
void MoveSlots(const HeadwordHash *from, HeadwordHash *to) {
  for (std::size_t i = 0; i < from->capacity; ++i) {
    if (from->slots[i] != 0) PutSlot(to, from->slots[i]);
  }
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
  return hash != 0 ? hash : 1;  // a slot is never 0 then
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
  HeadwordHash *grown = NewTable(capacity, current);
  if (grown == nullptr) {
    HeadwordHash_Release(table);
    return false;
  }
  if (current != nullptr) {
    MoveSlots(current, grown);
    HeadwordHash_Release(table);
  }
  *table = grown;
  return true;
}

// Adds record under hash to a table with room for it; false, with the table
// released, when the table cannot hold the record.
bool Put(HeadwordHash **table, HeadwordRecord *record, std::uint32_t hash) {
  const std::uint64_t slot = SlotOf(*table, record, hash);
  if (slot == 0) {
    HeadwordHash_Release(table);
    return false;
  }
  PutSlot(*table, slot);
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
  return Put(table, record, hash);
}

bool HeadwordHash_AddAll(HeadwordHash **table, HeadwordHashEntry *entries, std::size_t count,
                         HeadwordHashEntry *scratch) {
  if (count == 0) return true;
  if (!Reserve(table, HeadwordHash_Count(*table) + count)) return false;
  if (scratch != nullptr) SortByHome(entries, count, scratch);
  for (std::size_t i = 0; i < count; ++i) {
    if (!Put(table, entries[i].record, entries[i].hash)) return false;
  }
  return true;
}

HeadwordRecord *HeadwordHash_Find(const HeadwordHash *table, const char *text,
                                  std::uint32_t hash) {
  std::size_t i = Home(table, hash);
  for (;;) {
    const std::uint64_t slot = table->slots[i];
    if (slot == 0) return nullptr;
    if (SlotHash(slot) == hash) {
      HeadwordRecord *record = SlotRecord(table, slot);
      // The lines behind the record hold its first entries when the loader
      // placed them there.
      PrefetchBlock(record);
      if (std::strcmp(record->headword, text) == 0) return record;
    }
    if (++i == table->capacity) i = 0;
  }
}

void HeadwordHash_Fit(HeadwordHash **table) {
  HeadwordHash *current = *table;
  if (current == nullptr) return;
  const std::size_t capacity = CapacityFor(current->count);
  if (ChunkBytes(capacity) >= current->bytes) return;
  HeadwordHash *fitted = NewTable(capacity, current);
  if (fitted == nullptr) return;
  MoveSlots(current, fitted);
  HeadwordHash_Release(table);
  *table = fitted;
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
