// The ten exported functions of the public header and the one system
// dictionary they act on, and nothing else: each export passes its arguments
// to the library's own operation and returns its code. The list of names
// that the shared library exports is api/exports.txt. Built twice, with the
// export attributes for the shared library and without them for the static
// one (see src/CMakeLists.txt).
#include "api/directory_loading.h"
#include "api/sys_dict.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"
#include "lookup/stem_source_lookup.h"

namespace kivdict {
namespace {

// Constant-initialized: there before any export is called, with nothing run
// for it when the library is loaded or unloaded.
constinit SystemDictionary systemDictionary;

}  // namespace

SystemDictionary &SysDict_Instance() { return systemDictionary; }

}  // namespace kivdict

extern "C" {

KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDict(const char *pattern) {
  return kivdict::DictDir_LoadFiles(kivdict::systemDictionary, pattern);
}

KIVDICT_API void KIVDICT_CALL DictDB_CleanUpSysDict(void) { kivdict::systemDictionary.Release(); }

KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_GetResInfo(uint32_t *number, const char **name,
                                                         const char **description) {
  kivdict::SysDict_GetResInfo(kivdict::systemDictionary, number, name, description);
  return KIVDICT_OK;
}

KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDictPg(void) { return KIVDICT_E_LOAD; }

// The five stubs read nothing and all return -1.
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

KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetAllDEStemSourceEntries(
    const char *word, const DictHandle *handle, int32_t /*unused3*/, int32_t /*unused4*/,
    StemSourceRecord *records, uint32_t *count) {
  return kivdict::StemSourceLookup_GetAll(kivdict::systemDictionary, word, handle, records,
                                          count);
}

}  // extern "C"
