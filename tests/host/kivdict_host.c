/*
 * A Windows host of kivdict.dll, in plain C, as a host application uses it:
 * the DLL is loaded with LoadLibraryA and all ten functions are taken with
 * GetProcAddress by their undecorated names. Then the whole cycle runs:
 * dictionary files copied into a new directory under the Windows temporary
 * directory, DictDB_InitSysDict with a Windows pattern, lookups over a handle
 * chain that this program builds itself and over the system dictionary,
 * resource information, clean-up and a second load.
 *
 *   kivdict_host FIXTURES [DLL]
 *
 * FIXTURES holds the files that kivdict_host_fixtures writes (host_fixtures.cpp
 * fixes their content; the expectations below follow it). DLL defaults to
 * "kivdict.dll", found beside this program. Every result is checked; the
 * first mismatch is reported and ends the program with exit code 1.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "kivdict/kivdict.h"

/* ---- checks ------------------------------------------------------------ */

static char g_temp_dir[MAX_PATH]; /* with a trailing backslash; "" when none */

static void remove_temp_dir(void);

static void fail(const char *file, int line, const char *format, ...) {
  va_list args;
  fprintf(stderr, "%s:%d: FAILED: ", file, line);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  remove_temp_dir();
  exit(1);
}

#define CHECK(cond)                                     \
  do {                                                  \
    if (!(cond)) fail(__FILE__, __LINE__, "%s", #cond); \
  } while (0)

#define CHECK_EQ_INT(actual, expected)                                                     \
  do {                                                                                     \
    long long a_ = (long long)(actual), e_ = (long long)(expected);                        \
    if (a_ != e_)                                                                          \
      fail(__FILE__, __LINE__, "%s is %lld (0x%llx), expected %lld (0x%llx)", #actual, a_, \
           (unsigned long long)a_, e_, (unsigned long long)e_);                            \
  } while (0)

#define CHECK_EQ_STR(actual, expected)                                   \
  do {                                                                   \
    const char *a_ = (actual), *e_ = (expected);                         \
    if (a_ == NULL || strcmp(a_, e_) != 0)                               \
      fail(__FILE__, __LINE__, "%s is \"%s\", expected \"%s\"", #actual, \
           a_ != NULL ? a_ : "(null)", e_);                              \
  } while (0)

/* ---- the ten exports --------------------------------------------------- */

typedef KivDictStatus(KIVDICT_CALL *InitSysDictFn)(const char *pattern);
typedef void(KIVDICT_CALL *CleanUpSysDictFn)(void);
typedef KivDictStatus(KIVDICT_CALL *GetResInfoFn)(uint32_t *number, const char **name,
                                                  const char **description);
typedef KivDictStatus(KIVDICT_CALL *NoArgumentFn)(void);
typedef KivDictStatus(KIVDICT_CALL *LookupFn)(const char *word, const DictHandle *handle,
                                              int32_t unused3, int32_t unused4,
                                              StemSourceRecord *records, uint32_t *count);

static InitSysDictFn InitSysDict;
static CleanUpSysDictFn CleanUpSysDict;
static GetResInfoFn GetResInfo;
static NoArgumentFn InitSysDictPg;
static NoArgumentFn Stubs[5];
static LookupFn Lookup;

static const char *const kStubNames[5] = {"SQLDictDB_OpenDict", "SQLDictDB_OpenDictList",
                                          "SQLDictDB_GetHandle", "SQLDictDB_CloseDictList",
                                          "SQLDictDB_CloseAllDicts"};

static FARPROC take(HMODULE dll, const char *name) {
  FARPROC proc = GetProcAddress(dll, name);
  if (proc == NULL) {
    fail(__FILE__, __LINE__, "GetProcAddress(\"%s\") found nothing (error %lu)", name,
         (unsigned long)GetLastError());
  }
  return proc;
}

/* Function pointers are converted through an integer: ISO C has no
 * conversion between different function pointer types that a compiler may
 * not warn about. */
#define TAKE(type, dll, name) ((type)(uintptr_t)take((dll), (name)))

static HMODULE load_library(const char *path) {
  HMODULE dll = LoadLibraryA(path);
  int i;
  if (dll == NULL) {
    fail(__FILE__, __LINE__, "LoadLibraryA(\"%s\") failed (error %lu)", path,
         (unsigned long)GetLastError());
  }
  InitSysDict = TAKE(InitSysDictFn, dll, "DictDB_InitSysDict");
  CleanUpSysDict = TAKE(CleanUpSysDictFn, dll, "DictDB_CleanUpSysDict");
  GetResInfo = TAKE(GetResInfoFn, dll, "DictDB_GetResInfo");
  InitSysDictPg = TAKE(NoArgumentFn, dll, "DictDB_InitSysDictPg");
  for (i = 0; i < 5; ++i) Stubs[i] = TAKE(NoArgumentFn, dll, kStubNames[i]);
  Lookup = TAKE(LookupFn, dll, "SQLDictDB_GetAllDEStemSourceEntries");
  return dll;
}

/* ---- the temporary directory ------------------------------------------- */

static void path_join(char *out, const char *directory, const char *name) {
  if (strlen(directory) + strlen(name) + 1 > MAX_PATH) {
    fail(__FILE__, __LINE__, "path too long: %s%s", directory, name);
  }
  strcpy(out, directory);
  strcat(out, name);
}

static void make_temp_dir(void) {
  char base[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, base);
  unsigned attempt;
  CHECK(length > 0 && length < MAX_PATH - 40);
  for (attempt = 0; attempt < 100; ++attempt) {
    snprintf(g_temp_dir, sizeof g_temp_dir, "%skivdict-host-%lu-%lu-%u\\", base,
             (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount(), attempt);
    if (CreateDirectoryA(g_temp_dir, NULL)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  g_temp_dir[0] = '\0';
  fail(__FILE__, __LINE__, "cannot create a directory under %s", base);
}

static void remove_temp_dir(void) {
  char pattern[MAX_PATH], path[MAX_PATH];
  WIN32_FIND_DATAA data;
  HANDLE find;
  if (g_temp_dir[0] == '\0') return;
  path_join(pattern, g_temp_dir, "*");
  find = FindFirstFileA(pattern, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) continue;
      path_join(path, g_temp_dir, data.cFileName);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path);
      } else {
        DeleteFileA(path);
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(g_temp_dir);
  g_temp_dir[0] = '\0';
}

/* Copies every file of the fixture directory into the temporary directory,
 * and adds a directory whose name matches the pattern (it must be skipped). */
static void fill_temp_dir(const char *fixtures) {
  char source_dir[MAX_PATH], pattern[MAX_PATH], from[MAX_PATH], to[MAX_PATH];
  WIN32_FIND_DATAA data;
  HANDLE find;
  int copied = 0;
  path_join(source_dir, fixtures, "\\");
  path_join(pattern, source_dir, "*");
  find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) fail(__FILE__, __LINE__, "no fixture files in %s", fixtures);
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    path_join(from, source_dir, data.cFileName);
    path_join(to, g_temp_dir, data.cFileName);
    if (!CopyFileA(from, to, TRUE)) {
      fail(__FILE__, __LINE__, "CopyFileA(%s, %s) failed (error %lu)", from, to,
           (unsigned long)GetLastError());
    }
    ++copied;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  CHECK_EQ_INT(copied, 5); /* B.kdd a.kdd c.kdd d.kdd notes.txt */
  path_join(to, g_temp_dir, "e.kdd");
  CHECK(CreateDirectoryA(to, NULL));
}

/* ---- the host's own handle chain --------------------------------------- */

/* The dictionaries of the chain hold UTF-8 texts, as the lookup expects. */
static int g_compare_calls;

static int32_t KIVDICT_CALL host_compare(const void *item, const void *key) {
  const unsigned char *a = (const unsigned char *)((const HeadwordRecord *)item)->headword;
  const unsigned char *b = (const unsigned char *)((const HeadwordRecord *)key)->headword;
  ++g_compare_calls;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

static void KIVDICT_CALL host_free(void *item) { (void)item; }

/* A headword record with room for the longest headword used here. */
typedef struct {
  HeadwordRecord record;
  char room[32];
} HostHeadword;

static void set_headword(HostHeadword *h, const char *text, StemSourceEntry *entries) {
  char *headword = (char *)h + offsetof(HeadwordRecord, headword);
  memset(h, 0, sizeof *h);
  h->record.entries = entries;
  CHECK(strlen(text) < sizeof h->room);
  memcpy(headword, text, strlen(text) + 1);
}

static StemSourceEntry g_host_haus, g_host_baer, g_host_oel, g_host_zug;
static HostHeadword g_hw_haus, g_hw_baer, g_hw_zug, g_hw_oel3, g_hw_zug3;
static DictTreeNode g_node_haus, g_node_baer, g_node_zug, g_node_oel3, g_node_zug3;
static DictTree g_tree2, g_tree3;
static DictHandle g_handle1, g_handle2, g_handle3;

/* handle1: no tree; handle2: Bär, Haus, Zug (Zug with no entries);
 * handle3: Öl, Zug. A walk that finds Zug in handle2 must stop there. */
static void build_chain(void) {
  memset(&g_host_haus, 0, sizeof g_host_haus);
  g_host_haus.num0 = 100;
  g_host_haus.text1 = (char *)"Haus vom Host";
  g_host_haus.text4 = (char *)"Gr\xC3\xBC\xC3\x9F" "e"; /* Grüße */
  memset(&g_host_baer, 0, sizeof g_host_baer);
  g_host_baer.num0 = 101;
  g_host_baer.text1 = (char *)"B\xC3\xA4r vom Host";
  memset(&g_host_oel, 0, sizeof g_host_oel);
  g_host_oel.num0 = 102;
  g_host_oel.text1 = (char *)"\xC3\x96l vom Host";
  memset(&g_host_zug, 0, sizeof g_host_zug);
  g_host_zug.num0 = 103;
  g_host_zug.text1 = (char *)"nie gefunden";

  set_headword(&g_hw_haus, "Haus", &g_host_haus);
  set_headword(&g_hw_baer, "B\xC3\xA4r", &g_host_baer);
  set_headword(&g_hw_zug, "Zug", NULL);
  g_node_baer.item = &g_hw_baer;
  g_node_zug.item = &g_hw_zug;
  g_node_haus.item = &g_hw_haus;
  g_node_haus.left = &g_node_baer;
  g_node_haus.right = &g_node_zug;
  g_tree2.compare = host_compare;
  g_tree2.freeItem = host_free;
  g_tree2.count = 3;
  g_tree2.root = &g_node_haus;

  set_headword(&g_hw_zug3, "Zug", &g_host_zug);
  set_headword(&g_hw_oel3, "\xC3\x96l", &g_host_oel);
  g_node_zug3.item = &g_hw_zug3;
  g_node_oel3.item = &g_hw_oel3;
  g_node_oel3.balance = KIVDICT_BALANCE_LEFT;
  g_node_oel3.left = &g_node_zug3; /* "Zug" < "\xC3\x96l" byte-wise */
  g_tree3.compare = host_compare;
  g_tree3.freeItem = host_free;
  g_tree3.count = 2;
  g_tree3.root = &g_node_oel3;

  g_handle1.tree = NULL;
  g_handle1.next = &g_handle2;
  g_handle2.tree = &g_tree2;
  g_handle2.next = &g_handle3;
  g_handle3.tree = &g_tree3;
  g_handle3.next = NULL;
}

/* ---- lookups ----------------------------------------------------------- */

#define CAPACITY 8
#define UNTOUCHED 0xAB /* what the host's array holds before a lookup */
static StemSourceRecord g_records[CAPACITY];

static KivDictStatus lookup(const char *word, const DictHandle *handle, uint32_t capacity,
                            uint32_t *count) {
  memset(g_records, UNTOUCHED, sizeof g_records);
  *count = capacity;
  return Lookup(word, handle, 0x7777, -1, g_records, count);
}

/* Looks word up over the chain and checks the number0 of every record, in
 * order: the records tell where they came from. */
static void check_lookup(int line, const char *word, const DictHandle *handle,
                         uint32_t count_expected, const uint32_t *num0_expected) {
  uint32_t count = 0, i;
  KivDictStatus status = lookup(word, handle, CAPACITY, &count);
  if (status != KIVDICT_OK)
    fail(__FILE__, line, "lookup of \"%s\" returned 0x%lx", word, (unsigned long)(uint32_t)status);
  if (count != count_expected) {
    fail(__FILE__, line, "lookup of \"%s\" gave %lu records, expected %lu", word,
         (unsigned long)count, (unsigned long)count_expected);
  }
  for (i = 0; i < count; ++i) {
    if (g_records[i].num0 != num0_expected[i]) {
      fail(__FILE__, line, "lookup of \"%s\": record %lu has num0 %lu, expected %lu", word,
           (unsigned long)i, (unsigned long)g_records[i].num0, (unsigned long)num0_expected[i]);
    }
  }
}

static int all_bytes(const void *p, size_t size, unsigned char value) {
  const unsigned char *b = (const unsigned char *)p;
  size_t i;
  for (i = 0; i < size; ++i) {
    if (b[i] != value) return 0;
  }
  return 1;
}

/* A present text: its bytes, then zero bytes up to the end of the field. */
#define CHECK_FIELD(field, text)                                               \
  do {                                                                         \
    CHECK_EQ_STR(field, text);                                                 \
    CHECK(all_bytes((field) + strlen(text), sizeof(field) - strlen(text), 0)); \
  } while (0)

/* An absent text: only the first byte of the field is written. */
#define CHECK_ABSENT(field)                                      \
  do {                                                           \
    CHECK_EQ_INT((unsigned char)(field)[0], 0);                  \
    CHECK(all_bytes((field) + 1, sizeof(field) - 1, UNTOUCHED)); \
  } while (0)

static void check_gaps(const StemSourceRecord *r) {
  CHECK_EQ_INT(r->gap467, UNTOUCHED);
  CHECK(all_bytes(r->gap1238, sizeof r->gap1238, UNTOUCHED));
  CHECK(all_bytes(r->spare, sizeof r->spare, UNTOUCHED));
  CHECK_EQ_INT(r->reserved1, 0);
  CHECK_EQ_INT(r->reserved2, 0);
  CHECK_EQ_INT(r->reserved3, 0);
}

/* The full entry of B.kdd under "Haus", as the system dictionary returns it:
 * texts in the host code page, bars between apostrophes doubled in text4,
 * text6 and text7, numbers cut to 16 bits where the record has 16. */
static void check_full_record(const StemSourceRecord *r) {
  CHECK_EQ_INT(r->num0, 1);
  CHECK_FIELD(r->headword, "Haus");
  CHECK_FIELD(r->text1, "das Haus");
  CHECK_FIELD(r->text14, "Geb\x84ude");
  CHECK_EQ_INT(r->num2, 0x2345);
  CHECK_FIELD(r->text3, "Hau");
  CHECK_EQ_STR(r->text4, "a'||'b");
  CHECK_FIELD(r->text5, "n");
  CHECK_EQ_STR(r->text6, "H\x84user");
  CHECK_EQ_STR(r->text7, "x'||'y");
  CHECK_FIELD(r->text8, "s8");
  CHECK_EQ_INT(r->num9, 9);
  CHECK_EQ_INT(r->num12, 12);
  check_gaps(r);
}

static void check_res_info(uint32_t number, const char *name, const char *description) {
  uint32_t n = 12345;
  const char *nm = NULL, *ds = NULL;
  CHECK_EQ_INT(GetResInfo(&n, &nm, &ds), KIVDICT_OK);
  CHECK_EQ_INT(n, number);
  CHECK_EQ_STR(nm, name);
  CHECK_EQ_STR(ds, description);
}

/* What the three good files hold, in the system dictionary alone. */
static void check_loaded_once(void) {
  static const uint32_t haus[] = {100, 1, 2, 4}, baer[] = {101, 3}, oel[] = {102, 5}, zug[] = {6};
  uint32_t count = 0;

  check_res_info(9, "Basis + Erg\x84nzung", "Grundwortschatz");

  /* Haus: the host's entry first, then B.kdd's two and a.kdd's one. */
  g_compare_calls = 0;
  check_lookup(__LINE__, "Haus", &g_handle1, 4, haus);
  CHECK(g_compare_calls > 0);
  CHECK_FIELD(g_records[0].headword, "Haus");
  CHECK_EQ_STR(g_records[0].text1, "Haus vom Host");
  CHECK_EQ_STR(g_records[0].text4,
               "Gr\x81\xE1"
               "e");
  check_full_record(&g_records[1]);
  CHECK_FIELD(g_records[2].text1, "Haus (2)");
  CHECK_ABSENT(g_records[2].text3);
  CHECK_ABSENT(g_records[2].text4);
  CHECK_ABSENT(g_records[2].text14);
  CHECK_EQ_INT(g_records[2].num2, 0);
  check_gaps(&g_records[2]);
  CHECK_FIELD(g_records[3].text1, "Haus aus a");

  /* Words with bytes from 0x80 on: UTF-8 in the chain, host code page in
   * the system dictionary. */
  check_lookup(__LINE__, "B\x84r", &g_handle1, 2, baer);
  CHECK_EQ_STR(g_records[0].headword, "B\x84r");
  CHECK_EQ_STR(g_records[0].text1, "B\x84r vom Host");
  CHECK_FIELD(g_records[1].headword, "B\x84r");
  CHECK_FIELD(g_records[1].text1, "der B\x84r");
  check_lookup(__LINE__, "\x99l", &g_handle1, 2, oel);
  CHECK_FIELD(g_records[1].text1, "das \x99l");

  /* handle2 has Zug without entries: handle3 is not searched. */
  check_lookup(__LINE__, "Zug", &g_handle1, 1, zug);
  check_lookup(__LINE__, "Kaputt", &g_handle1, 0, NULL);
  check_lookup(__LINE__, "haus", &g_handle1, 0, NULL);

  /* Too small an array: the records before the one that did not fit. */
  CHECK_EQ_INT(lookup("Haus", &g_handle1, 2, &count), KIVDICT_E_ARGUMENT);
  CHECK_EQ_INT(count, 3);
  CHECK_EQ_INT(g_records[1].num0, 1);
  CHECK(all_bytes(&g_records[2], sizeof g_records[2], UNTOUCHED));
  count = 0;
  CHECK_EQ_INT(Lookup("Haus", &g_handle1, 0, 0, NULL, &count), KIVDICT_E_ARGUMENT);
  CHECK_EQ_INT(count, 1);
}

static void check_missing_arguments(void) {
  uint32_t count = 3;
  memset(g_records, UNTOUCHED, sizeof g_records);
  CHECK_EQ_INT(Lookup(NULL, &g_handle1, 0, 0, g_records, &count), KIVDICT_E_ARGUMENT);
  CHECK_EQ_INT(count, 3);
  CHECK_EQ_INT(Lookup("Haus", &g_handle1, 0, 0, g_records, NULL), KIVDICT_E_ARGUMENT);
  CHECK_EQ_INT(Lookup("Haus", NULL, 0, 0, g_records, &count), KIVDICT_E_NO_HANDLE);
  CHECK_EQ_INT(Lookup(NULL, NULL, 0, 0, g_records, &count), KIVDICT_E_ARGUMENT);
  CHECK_EQ_INT(count, 3);
  CHECK(all_bytes(g_records, sizeof g_records, UNTOUCHED));
}

/* ---- the cycle --------------------------------------------------------- */

int main(int argc, char **argv) {
  const char *dll_path = argc > 2 ? argv[2] : "kivdict.dll";
  char pattern[MAX_PATH], nothing[MAX_PATH];
  static const uint32_t haus_host_only[] = {100}, haus_twice[] = {100, 1, 2, 4, 1, 2, 4};
  HMODULE dll;
  int i;

  if (argc < 2) {
    fprintf(stderr, "usage: kivdict_host FIXTURES [DLL]\n");
    return 2;
  }
  dll = load_library(dll_path);
  build_chain();
  make_temp_dir();
  fill_temp_dir(argv[1]);
  path_join(pattern, g_temp_dir, "*.kdd");
  path_join(nothing, g_temp_dir, "*.zzz");
  printf("kivdict_host: %s, loading %s\n", dll_path, pattern);

  /* The empty library. */
  check_res_info(0, "(undefined)", "");
  CHECK_EQ_INT(InitSysDictPg(), KIVDICT_E_LOAD);
  for (i = 0; i < 5; ++i) CHECK_EQ_INT(Stubs[i](), KIVDICT_E_NOT_PROVIDED);
  check_missing_arguments();
  check_lookup(__LINE__, "Haus", &g_handle1, 1, haus_host_only);
  CHECK_EQ_INT(InitSysDict(nothing), KIVDICT_E_NO_MATCH);
  check_res_info(0, "(undefined)", "");

  /* B.kdd, a.kdd and c.kdd load, in this order; d.kdd fails, so the
   * result is its 7; the directory e.kdd and notes.txt are not loaded. */
  CHECK_EQ_INT(InitSysDict(pattern), KIVDICT_E_LOAD);
  check_loaded_once();

  /* Clean-up returns to the empty library; the host's chain still answers. */
  CleanUpSysDict();
  check_res_info(0, "(undefined)", "");
  check_lookup(__LINE__, "Haus", &g_handle1, 1, haus_host_only);
  CleanUpSysDict();

  /* A second cycle gives the same index, and loading again without a
   * clean-up appends every entry a second time. */
  CHECK_EQ_INT(InitSysDict(pattern), KIVDICT_E_LOAD);
  check_loaded_once();
  CHECK_EQ_INT(InitSysDict(pattern), KIVDICT_E_LOAD);
  check_lookup(__LINE__, "Haus", &g_handle1, 7, haus_twice);
  check_res_info(9, "Basis + Erg\x84nzung + Basis + Erg\x84nzung",
                 "Grundwortschatz - Grundwortschatz");
  CleanUpSysDict();
  check_res_info(0, "(undefined)", "");

  remove_temp_dir();
  CHECK(FreeLibrary(dll));
  printf("kivdict_host: all checks passed\n");
  return 0;
}
