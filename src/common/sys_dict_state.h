// SysDictState: the one process-wide state of the system dictionary. The
// loader fills it, the lookup reads it, DictDB_CleanUpSysDict empties it.
#pragma once

#include <cstdint>

#include "common/arena.h"
#include "kivdict/kivdict.h"

namespace kivdict {

struct HeadwordHash;  // index/headword_hash.h

// Where the loader keeps the tree it builds for the system dictionary: its
// nodes in one arena, where a walk of the tree finds them close together;
// its headword records in another, each followed by the entries read with it,
// so that a lookup finds a record's first entries next to it; and a hash of
// its headwords for the lookup. A tree that the loader did not create (one
// put in place by other code) has none of this; its blocks are heap blocks.
// See index/system_index.h.
struct SysDictBlocks {
  DictTree *tree = nullptr;  // the tree whose blocks these are, or null
  Arena nodes;
  Arena records;  // headword records and entries
  HeadwordHash *headwords = nullptr;  // null when memory for it ran out
};

struct SysDictState {
  DictHandle *systemDictionary;  // created after the first file that loads
  std::uint32_t resourceNumber;  // largest version-2 header number
  char *resourceName;            // heap text or null
  char *resourceDescription;     // heap text or null
  SysDictBlocks blocks;
};

extern SysDictState sysDictState;

}  // namespace kivdict
