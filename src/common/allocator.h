// Heap allocation for every block the library owns. All library code
// allocates through these functions, so that tests can make a chosen
// allocation fail (Mem_FailAt) and count the allocations of an operation.
// Mem_Malloc, Mem_Calloc and Mem_Realloc give ordinary C heap blocks:
// Mem_Free is free, and a block from them may be released with free and vice
// versa. Chunks (Mem_AllocateChunk) are the large blocks that arenas and
// tables are carved from; they go back with Mem_FreeChunk only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivdict {

void *Mem_Malloc(std::size_t size);
void *Mem_Calloc(std::size_t count, std::size_t size);
// Like realloc: on failure the result is null and the old block is intact.
void *Mem_Realloc(void *block, std::size_t size);
void Mem_Free(void *block);

// A zero-filled chunk of size bytes, or null: pages of the system's own
// (Platform_MapPages), aligned to and advised for huge pages when it is at
// least one huge page long, which Mem_FreeChunk gives back to the system
// whatever the heap keeps. Pages are resident only once touched.
void *Mem_AllocateChunk(std::size_t size);
// REQUIRES: chunk came from Mem_AllocateChunk(size), or is null.
void Mem_FreeChunk(void *chunk, std::size_t size);
// Gives the memory behind the whole pages of chunk from `from` to `to`
// back to the system, the chunk staying whole: true when they read as zero
// again and take memory only once touched again; false when the system
// refused, and then they must not be used again. Not an allocation: the
// test seam does not count it. REQUIRES: from and to lie in one chunk of
// Mem_AllocateChunk (to at most its end), from <= to.
bool Mem_DiscardChunkPages(void *from, void *to);
// Chunk sizes that Mem_AllocateChunk serves without waste: size rounded up
// to whole pages (to whole huge pages from one huge page on).
std::size_t Mem_ChunkSize(std::size_t size);

// Counts an allocation that is served from memory already held (a block of
// an arena) and tells whether it may go ahead: false when the test seam
// makes it fail.
bool Mem_AllocationAllowed();

// Test seam. Mem_FailAt(n) makes the n-th allocation from now on fail (1 is
// the next one); with `sticky` every allocation from the n-th on fails.
// Mem_FailAt(0) turns failures off. Mem_AllocationCount counts the calls of
// Mem_Malloc, Mem_Calloc, Mem_Realloc, Mem_AllocateChunk and
// Mem_AllocationAllowed since the process started.
void Mem_FailAt(std::uint64_t n, bool sticky = false);
std::uint64_t Mem_AllocationCount();
// Mem_FreeCount counts the calls of Mem_Free and Mem_FreeChunk with a block
// other than null.
std::uint64_t Mem_FreeCount();

}  // namespace kivdict
