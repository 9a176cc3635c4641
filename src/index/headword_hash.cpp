// The headword hash of headword_hash.h. One chunk holds the header, the
// record pointers and the hashes; a slot's home is the hash scaled to the
// capacity (the high bits of the product), and a search walks on from there
// to the first empty slot, wrapping at the end.
#include "index/headword_hash.h"

#include <cstring>

#include "common/allocator.h"

namespace kivdict {

struct HeadwordHash {
  std::size_t capacity;
  std::size_t count;
  std::size_t bytes;  // of the chunk
  HeadwordRecord **records;
  std::uint32_t *hashes;
};

namespace {

constexpr std::size_t kFirstCapacity = 512;

// Four fifths full at most.
bool Full(std::size_t count, std::size_t capacity) { return count * 5 >= capacity * 4; }

std::size_t Home(std::uint32_t hash, std::size_t capacity) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * capacity) >> 32);
}

HeadwordHash *NewTable(std::size_t capacity) {
  const std::size_t header = (sizeof(HeadwordHash) + alignof(void *) - 1) / alignof(void *) *
                             alignof(void *);
  const std::size_t slot = sizeof(HeadwordRecord *) + sizeof(std::uint32_t);
  if (capacity > (SIZE_MAX - header) / slot) return nullptr;
  const std::size_t bytes = header + capacity * slot;
  auto *chunk = static_cast<unsigned char *>(Mem_AllocateChunk(bytes));
  if (chunk == nullptr) return nullptr;
  auto *table = reinterpret_cast<HeadwordHash *>(chunk);
  table->capacity = capacity;
  table->count = 0;
  table->bytes = bytes;
  table->records = reinterpret_cast<HeadwordRecord **>(chunk + header);
  table->hashes = reinterpret_cast<std::uint32_t *>(chunk + header +
                                                    capacity * sizeof(HeadwordRecord *));
  return table;
}

void Put(HeadwordHash *table, HeadwordRecord *record, std::uint32_t hash) {
  std::size_t i = Home(hash, table->capacity);
  while (table->hashes[i] != 0) {
    if (++i == table->capacity) i = 0;
  }
  table->hashes[i] = hash;
  table->records[i] = record;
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

bool HeadwordHash_Add(HeadwordHash **table, HeadwordRecord *record, std::uint32_t hash) {
  HeadwordHash *current = *table;
  if (current == nullptr || Full(current->count + 1, current->capacity)) {
    const std::size_t capacity =
        current == nullptr ? kFirstCapacity : current->capacity + current->capacity / 2;
    HeadwordHash *grown = NewTable(capacity);
    if (grown == nullptr) {
      HeadwordHash_Release(table);
      return false;
    }
    if (current != nullptr) {
      for (std::size_t i = 0; i < current->capacity; ++i) {
        if (current->hashes[i] != 0) Put(grown, current->records[i], current->hashes[i]);
      }
      HeadwordHash_Release(table);
    }
    *table = current = grown;
  }
  Put(current, record, hash);
  return true;
}

HeadwordRecord *HeadwordHash_Find(const HeadwordHash *table, const char *text,
                                  std::uint32_t hash) {
  std::size_t i = Home(hash, table->capacity);
  for (;;) {
    const std::uint32_t h = table->hashes[i];
    if (h == 0) return nullptr;
    if (h == hash && std::strcmp(table->records[i]->headword, text) == 0) {
      return table->records[i];
    }
    if (++i == table->capacity) i = 0;
  }
}

void HeadwordHash_Prefetch(const HeadwordHash *table, std::uint32_t hash) {
#if defined(__GNUC__) || defined(__clang__)
  const std::size_t i = Home(hash, table->capacity);
  __builtin_prefetch(&table->hashes[i]);
  __builtin_prefetch(&table->records[i]);
#else
  (void)table;
  (void)hash;
#endif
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
