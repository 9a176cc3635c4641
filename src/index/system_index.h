// The system dictionary's tree as the loader builds it. The tree block comes
// from the heap like any other tree's; its nodes, headword records and
// entries come from the arenas of SysDictState::blocks (a record's entries
// behind it as far as they come with it), and every headword it takes is
// also added to the blocks' headword hash. Such a tree is never
// given to DictTree_Destroy, whose free callback is for heap records: it goes
// as a whole with SystemIndex_Destroy, chunk by chunk.
#pragma once

#include "kivdict/kivdict.h"

namespace kivdict {

// DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0), made the
// tree of SysDictState::blocks (any earlier one is destroyed first); null
// when the block cannot be allocated.
DictTree *SystemIndex_CreateTree();

// Whether tree is the tree of SysDictState::blocks (false for null).
bool SystemIndex_Holds(const DictTree *tree);

// Frees the tree of SysDictState::blocks with every node, record and entry,
// and the headword hash: the blocks are empty again. Nothing when they are.
void SystemIndex_Destroy();

}  // namespace kivdict
