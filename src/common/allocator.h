// Heap allocation for every block the library owns. All library code
// allocates through these four functions, so that tests can make a chosen
// allocation fail (Mem_FailAt) and count the allocations of an operation.
// The blocks are ordinary C heap blocks: Mem_Free is free, and a block from
// here may be released with free and vice versa.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivdict {

void *Mem_Malloc(std::size_t size);
void *Mem_Calloc(std::size_t count, std::size_t size);
// Like realloc: on failure the result is null and the old block is intact.
void *Mem_Realloc(void *block, std::size_t size);
void Mem_Free(void *block);

// Test seam. Mem_FailAt(n) makes the n-th allocation from now on fail (1 is
// the next one); with `sticky` every allocation from the n-th on fails.
// Mem_FailAt(0) turns failures off. Mem_AllocationCount counts the calls of
// Mem_Malloc, Mem_Calloc and Mem_Realloc since the process started.
void Mem_FailAt(std::uint64_t n, bool sticky = false);
std::uint64_t Mem_AllocationCount();
// Mem_FreeCount counts the calls of Mem_Free with a block other than null.
std::uint64_t Mem_FreeCount();

}  // namespace kivdict
