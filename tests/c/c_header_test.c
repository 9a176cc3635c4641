/* The public header compiles as plain C99, and its records and exports agree
 * with the library a C host links. */
#include <stdio.h>
#include <string.h>

#include "kivdict/kivdict.h"

/* Checks the exports with no dictionary loaded and counts failures instead of stopping, so one run
   reports each mismatch before the exit code is set. */
static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  /* Starts non-zero so that the later check for 0 proves the call wrote it. */
  uint32_t number = 99;
  const char *name = NULL;
  const char *description = NULL;
  uint32_t count = 5;

  /* The caller supplies the record array, so a different size here would shift every record after
     the first. */
  CHECK(sizeof(StemSourceRecord) == 1252);
  CHECK(DictDB_GetResInfo(&number, &name, &description) == KIVDICT_OK);
  CHECK(number == 0);
  CHECK(name != NULL && strcmp(name, "(undefined)") == 0);
  CHECK(description != NULL && strcmp(description, "") == 0);
  CHECK(DictDB_InitSysDictPg() == KIVDICT_E_LOAD);
  CHECK(SQLDictDB_OpenDict() == -1);
  CHECK(SQLDictDB_OpenDictList() == -1);
  CHECK(SQLDictDB_GetHandle() == -1);
  CHECK(SQLDictDB_CloseDictList() == -1);
  CHECK(SQLDictDB_CloseAllDicts() == -1);
  CHECK(SQLDictDB_GetAllDEStemSourceEntries(NULL, NULL, 0, 0, NULL, &count) ==
        KIVDICT_E_ARGUMENT);
  /* The refused call must leave the caller's count at its initial 5. */
  CHECK(count == 5);
  /* The cast compares bit patterns, whatever the signedness of the status type. */
  CHECK((uint32_t)KIVDICT_E_ARGUMENT == 0x82001001u);
  CHECK((uint32_t)KIVDICT_E_NO_HANDLE == 0x81001005u);
  DictDB_CleanUpSysDict();
  /* The repeat runs on an already empty library and must simply return. */
  DictDB_CleanUpSysDict();

  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  printf("c_header_test: all checks passed\n");
  return 0;
}
