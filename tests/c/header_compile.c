/* Compiled, never run: both public headers in every C and C++ standard that
 * they promise, with warnings as errors (tests header_<standard>_<compiler>,
 * compile_header.sh). What a host writes with them must compile as cleanly
 * as the headers themselves: the version in the preprocessor, the records,
 * pointers to the exports in their calling convention, the code page
 * helpers. */
#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"

#if !defined(KIVDICT_VERSION_MAJOR) || !defined(KIVDICT_VERSION_MINOR) || \
    !defined(KIVDICT_VERSION_PATCH) || !defined(KIVDICT_VERSION_STRING)
#error "the version macros are missing"
#endif
#if KIVDICT_VERSION_MAJOR * 10000 + KIVDICT_VERSION_MINOR * 100 + KIVDICT_VERSION_PATCH < 1
#error "the version macros are not the numbers of a release"
#endif

typedef KivDictStatus(KIVDICT_CALL *LookupFn)(const char *word, const DictHandle *handle,
                                              int32_t unused3, int32_t unused4,
                                              StemSourceRecord *records, uint32_t *count);
typedef KivDictStatus(KIVDICT_CALL *InitFn)(const char *pattern);

static int32_t KIVDICT_CALL compare_items(const void *item, const void *key) {
  return item == key ? 0 : 1;
}

int kivdict_header_compile(const char *utf8_word);
int kivdict_header_compile(const char *utf8_word) {
  static const char version[] = KIVDICT_VERSION_STRING;
  LookupFn lookup = SQLDictDB_GetAllDEStemSourceEntries;
  InitFn init = DictDB_InitSysDict;
  DictTree tree = {0, 0, 0, 0, 0};
  DictHandle handle;
  StemSourceRecord record;
  uint32_t count = 1;
  char word[61];
  char text[KIVDICT_HOST_UTF8_SIZE(sizeof record.text1)];
  size_t length;

  tree.compare = compare_items;
  handle.tree = &tree;
  handle.next = NULL;
  length = KivDictHost_FromUtf8(word, sizeof word, utf8_word);
  if (length == KIVDICT_HOST_INVALID || length >= sizeof word || init("*.kdd") != KIVDICT_OK) {
    return 1;
  }
  if (lookup(word, &handle, 0, 0, &record, &count) != KIVDICT_OK) {
    return 1;
  }
  length = KivDictHost_ToUtf8(text, sizeof text, record.text1);
  DictDB_CleanUpSysDict();
  return (int)(length + sizeof version + KivDictHost_Byte(KivDictHost_CodePoint(0xBB)));
}
