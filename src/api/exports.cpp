// The exports that work on SysDictState alone: resource information, the
// clean-up, and the entry points that the library does not provide. The
// loading export is in directory_loading.cpp, the lookup in src/lookup/.
#include "api/sys_dict_state.h"
#include "common/allocator.h"
#include "index/index.h"
#include "kivdict/kivdict.h"

namespace {

const char kUndefinedName[] = "(undefined)";
const char kEmptyText[] = "";

}  // namespace

extern "C" {

KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_GetResInfo(uint32_t *number, const char **name,
                                                         const char **description) {
  const kivdict::SysDictState &state = kivdict::sysDictState;
  *number = state.resourceNumber;
  *name = state.resourceName != nullptr ? state.resourceName : kUndefinedName;
  *description = state.resourceDescription != nullptr ? state.resourceDescription : kEmptyText;
  return KIVDICT_OK;
}

KIVDICT_API void KIVDICT_CALL DictDB_CleanUpSysDict(void) {
  kivdict::SysDictState &state = kivdict::sysDictState;
  state.resourceNumber = 0;
  kivdict::Mem_Free(state.resourceName);
  state.resourceName = nullptr;
  kivdict::Mem_Free(state.resourceDescription);
  state.resourceDescription = nullptr;
  if (state.systemDictionary != nullptr) {
    kivdict::DictTree_Destroy(state.systemDictionary->tree);
    kivdict::Mem_Free(state.systemDictionary);
    state.systemDictionary = nullptr;
  }
}

KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDictPg(void) { return KIVDICT_E_LOAD; }

// The five stubs share one body: they read nothing and return -1.
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDict(void) { return KIVDICT_E_NOT_PROVIDED; }
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDictList(void) {
  return KIVDICT_E_NOT_PROVIDED;
}
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetHandle(void) { return KIVDICT_E_NOT_PROVIDED; }
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseDictList(void) {
  return KIVDICT_E_NOT_PROVIDED;
}
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseAllDicts(void) {
  return KIVDICT_E_NOT_PROVIDED;
}

}  // extern "C"
