// The system dictionary's tree and its blocks; see system_index.h.
#include "index/system_index.h"

#include "common/allocator.h"
#include "common/sys_dict_state.h"
#include "index/headword_hash.h"
#include "index/index.h"

namespace kivdict {

DictTree *SystemIndex_CreateTree() {
  // There is one set of blocks, so an earlier tree goes first and pointers to it become invalid.
  // When creation fails, null is stored and returned.
  SystemIndex_Destroy();
  DictTree *tree = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
  sysDictState.blocks.tree = tree;
  return tree;
}

bool SystemIndex_Holds(const DictTree *tree) {
  // Without the null test, a null tree would match the empty state.
  return tree != nullptr && tree == sysDictState.blocks.tree;
}

void SystemIndex_Destroy() {
  SysDictBlocks &blocks = sysDictState.blocks;
  HeadwordHash_Release(&blocks.headwords);
  Arena_Release(blocks.records);
  Arena_Release(blocks.nodes);
  Mem_Free(blocks.tree);
  blocks.tree = nullptr;
}

}  // namespace kivdict
