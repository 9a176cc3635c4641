// The system dictionary as a whole: its resource information and its
// release. What it holds is filled by the loader (dictfile/) and read by the
// lookup (lookup/); the state itself is in common/sys_dict_state.h.
#include "api/sys_dict.h"

#include "common/allocator.h"
#include "common/sys_dict_state.h"
#include "index/index.h"
#include "index/system_index.h"

namespace kivdict {
namespace {

const char kUndefinedName[] = "(undefined)";
const char kEmptyText[] = "";

}  // namespace

void SysDict_GetResInfo(std::uint32_t *number, const char **name, const char **description) {
  const SysDictState &state = sysDictState;
  *number = state.resourceNumber;
  *name = state.resourceName != nullptr ? state.resourceName : kUndefinedName;
  *description = state.resourceDescription != nullptr ? state.resourceDescription : kEmptyText;
}

void SysDict_CleanUp() {
  SysDictState &state = sysDictState;
  state.resourceNumber = 0;
  Mem_Free(state.resourceName);
  state.resourceName = nullptr;
  Mem_Free(state.resourceDescription);
  state.resourceDescription = nullptr;
  if (state.systemDictionary != nullptr) {
    // The loader's own tree goes chunk by chunk, with its headword hash;
    // a tree that other code put in place goes node by node.
    DictTree *tree = state.systemDictionary->tree;
    if (!SystemIndex_Holds(tree)) DictTree_Destroy(tree);
    Mem_Free(state.systemDictionary);
    state.systemDictionary = nullptr;
  }
  SystemIndex_Destroy();
}

}  // namespace kivdict
