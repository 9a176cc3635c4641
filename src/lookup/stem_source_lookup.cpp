// SQLDictDB_GetAllDEStemSourceEntries: the stem source lookup.
#include "kivdict/kivdict.h"

extern "C" KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetAllDEStemSourceEntries(
    const char *word, const DictHandle *handle, int32_t, int32_t, StemSourceRecord *,
    uint32_t *count) {
  if (word == nullptr || count == nullptr) return KIVDICT_E_ARGUMENT;
  if (handle == nullptr) return KIVDICT_E_NO_HANDLE;
  *count = 0;
  return KIVDICT_OK;
}
