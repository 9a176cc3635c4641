// Arena: zero-filled blocks carved one after another from large chunks
// (Mem_AllocateChunk) and released all at once. The system dictionary keeps
// its tree nodes, headword records and entries in arenas, so that a block
// costs no heap header, blocks that are used together lie together, and
// clean-up hands whole chunks back to the system.
//
// Only the newest block can be given back or shrunk, as a loader does with a
// record that turns out to be a duplicate or an entry that needs less room
// than its file stated; a mark and a rewind give back every block from the
// mark on. Each block counts as an allocation of the test seam
// (Mem_AllocationAllowed), and so does each chunk.
//
// Under AddressSanitizer the bytes outside the blocks handed out are
// poisoned and every block is followed by a poisoned gap, so that a read past
// a block is caught as it would be for a heap block.
#pragma once

#include <cstddef>

namespace kivdict {

struct ArenaChunk;

struct Arena {
  ArenaChunk *newest = nullptr;   // its older chunks follow its link
  unsigned char *top = nullptr;   // the next free byte of the newest chunk
  unsigned char *end = nullptr;   // the end of the newest chunk
  unsigned char *clean = nullptr;  // from here to end the newest chunk is still zero
  unsigned char *last = nullptr;   // the newest block, while it may be given back
  std::size_t nextChunkSize = 0;  // 0: no chunk yet
  std::size_t chunkBytes = 0;     // the size of all chunks together
};

// Where an arena stands, to go back to with Arena_Rewind.
struct ArenaMark {
  ArenaChunk *chunk;
  unsigned char *top;
};

// Every block starts at a multiple of this.
inline constexpr std::size_t kArenaAlignment = alignof(void *) < 8 ? alignof(void *) : 8;

// A zero-filled block of size bytes, or null (the seam said no, or no chunk
// could be had).
void *Arena_Allocate(Arena &arena, std::size_t size);
// Gives back the newest block. Any other block is left as it is (it goes
// with its chunk).
void Arena_FreeLast(Arena &arena, void *block);
// Shrinks the newest block to size bytes, in place; any other block, or a
// larger size, is left as it is.
void Arena_ShrinkLast(Arena &arena, void *block, std::size_t size);
ArenaMark Arena_Mark(const Arena &arena);
// Gives back every block allocated since mark was taken, and the chunks they
// needed.
void Arena_Rewind(Arena &arena, const ArenaMark &mark);
// Gives the memory behind the unused pages of the newest chunk, from the
// page after its newest block on, back to the system; the arena carves its
// next blocks from them as before (they are resident again once touched).
// Should the system refuse, the arena leaves the rest of that chunk unused.
void Arena_GiveBackTail(Arena &arena);
// Gives back every chunk; the arena is empty again.
void Arena_Release(Arena &arena);

// The room a block of size bytes takes in its chunk: its size rounded up to
// kArenaAlignment (and the poisoned gap under AddressSanitizer). Blocks that
// follow each other in a chunk lie this far apart.
std::size_t Arena_Footprint(std::size_t size);
// Whether block lies in one of arena's chunks.
bool Arena_Holds(const Arena &arena, const void *block);

}  // namespace kivdict
