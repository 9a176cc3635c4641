// DictDB_InitSysDict: loading every dictionary file that matches a pattern.
#include "kivdict/kivdict.h"

extern "C" KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDict(const char *pattern) {
  (void)pattern;
  return KIVDICT_E_NO_MATCH;
}
