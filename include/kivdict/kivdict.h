/*
 * kivdict.h - the public interface of the KivDict dictionary library.
 *
 * KivDict serves a read-only dictionary (the "system dictionary") inside the
 * host's process. The host names a set of encrypted dictionary files by a
 * wildcard pattern, the library decrypts and parses them into one in-memory
 * headword index, and the host looks words up and receives fixed-size
 * records in an array that it supplies.
 *
 * What is not declared in this file is not part of the published interface.
 *
 * CONVENTIONS
 *
 * Ownership.
 *   - Everything the system dictionary holds (its handle, tree, headword
 *     records, entries and the two resource texts) belongs to the library and
 *     lives until DictDB_CleanUpSysDict().
 *   - The texts that DictDB_GetResInfo() hands out are borrowed: they stay
 *     valid until the next DictDB_InitSysDict() (which may move a text when it
 *     appends to it) or DictDB_CleanUpSysDict(). Never free or write them.
 *   - A DictHandle chain passed to the lookup belongs to the host. The library
 *     only reads it (the handles' tree and next, the trees' nodes, the
 *     headword records and their entries) and never frees or changes it.
 *   - StemSourceRecord arrays belong to the host; the lookup only writes the
 *     records it reports, and inside them only the fields it documents.
 *
 * Pointers.
 *   - DictDB_GetResInfo(): all three pointers must be valid; none is tested.
 *   - SQLDictDB_GetAllDEStemSourceEntries(): word and count are tested (a
 *     missing one gives KIVDICT_E_ARGUMENT), the handle is tested (a missing
 *     one gives KIVDICT_E_NO_HANDLE); the record array is not tested and must
 *     hold as many records as *count says on entry (it may be NULL when *count
 *     is 0).
 *
 * Threads. One call at a time. Nothing inside the library is locked: the host
 * must not overlap calls from several threads. Only one dictionary file is
 * decrypted at a time, through one process-wide decryption state.
 *
 * Text. Every text that crosses this interface is a NUL-terminated 8-bit text
 * in the host code page: IBM code page 858 (850 with the euro sign at 0xD5),
 * except that 0xBB is U+0153 (oe) and 0xBC is U+0152 (OE). Characters that the
 * code page lacks are stored as "?". Texts in trees that the host builds for
 * its own handle chain are taken to be UTF-8.
 *
 * Status codes. Pinned values that never change; see KIVDICT_OK and below.
 *
 * Console. The library prints only these messages: "Kein Speicher mehr
 * frei!\n" on standard output when a tree node cannot be allocated, and
 * "Error registering cipher.\n", "cbc_start error %s\n" and
 * "cbc_decrypt error %s\n" on standard error.
 *
 * Records. The structs below have the byte offsets of the 32-bit targets
 * (Linux i386 and Windows i686), checked by static assertions there. On 64-bit
 * targets the same fields keep their order with natural alignment, so a host
 * compiled with this header always matches the library it links.
 * StemSourceRecord is 1252 bytes on every target.
 */
#ifndef KIVDICT_KIVDICT_H
#define KIVDICT_KIVDICT_H

#include <stddef.h>
#include <stdint.h>

/* ---- export and calling-convention macros ------------------------------ */

#if defined(_WIN32)
#  if defined(KIVDICT_STDCALL)
#    define KIVDICT_CALL __stdcall
#  else
#    define KIVDICT_CALL __cdecl
#  endif
#  if defined(KIVDICT_BUILDING_LIBRARY)
#    define KIVDICT_API __declspec(dllexport)
#  elif defined(KIVDICT_STATIC)
#    define KIVDICT_API
#  else
#    define KIVDICT_API __declspec(dllimport)
#  endif
#else
#  define KIVDICT_CALL
#  if defined(KIVDICT_BUILDING_LIBRARY)
#    define KIVDICT_API __attribute__((visibility("default")))
#  else
#    define KIVDICT_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes ------------------------------------------------------ */

typedef int32_t KivDictStatus;

/* Success. */
#define KIVDICT_OK ((KivDictStatus)0)
/* DictDB_InitSysDict: no file system entry matches the pattern (or the
 * pattern cannot name one, see DictDB_InitSysDict). */
#define KIVDICT_E_NO_MATCH ((KivDictStatus)4)
/* DictDB_InitSysDict: a dictionary file cannot be opened or its header
 * fails. DictDB_InitSysDictPg: always. */
#define KIVDICT_E_LOAD ((KivDictStatus)7)
/* The five SQLDictDB_ stubs: the operation is not provided (all bits set). */
#define KIVDICT_E_NOT_PROVIDED ((KivDictStatus)-1)
/* Lookup: a required pointer is missing, the record array is too small, or
 * memory for the search key ran out. */
#define KIVDICT_E_ARGUMENT ((KivDictStatus)(int32_t)0x82001001u)
/* Lookup: no dictionary handle was given. */
#define KIVDICT_E_NO_HANDLE ((KivDictStatus)(int32_t)0x81001005u)

/* ---- records ----------------------------------------------------------- */

struct DictTreeNode;
struct HeadwordRecord;
struct StemSourceEntry;
struct DictHandle;

/* Orders the items of a tree: called as compare(item in a node, key or new
 * item); only the sign of the result counts (greater than 0 when the node's
 * item sorts after the key). */
typedef int32_t(KIVDICT_CALL *DictTreeCompareFn)(const void *item, const void *key);
/* Called once with each item when a tree is destroyed. */
typedef void(KIVDICT_CALL *DictTreeFreeFn)(void *item);

/* A height-balanced search tree of item pointers (20 bytes on 32-bit). */
typedef struct DictTree {
  DictTreeCompareFn compare;
  DictTreeFreeFn freeItem;
  uint32_t count;    /* successful insertions */
  uint32_t maxCount; /* item limit; 0 means none */
  struct DictTreeNode *root;
} DictTree;

/* One node of a DictTree (16 bytes on 32-bit). The balance is a signed
 * two-bit value in the low two bits of its word: 0 balanced, 1 right-heavy
 * (+1), 3 left-heavy (-1). The upper 30 bits are not part of it. */
typedef struct DictTreeNode {
  void *item;
  uint32_t balance;
  struct DictTreeNode *left;
  struct DictTreeNode *right;
} DictTreeNode;

#define KIVDICT_BALANCE_MASK 0x3u
#define KIVDICT_BALANCE_EVEN 0x0u
#define KIVDICT_BALANCE_RIGHT 0x1u
#define KIVDICT_BALANCE_LEFT 0x3u

/* One entry of a headword. The entry and its texts are one heap block: the
 * fixed part, then the text area, whose last four bytes are zero. Text
 * pointers point into the entry's own text area or are NULL. */
typedef struct StemSourceEntry {
  uint32_t num0;
  char *text1;
  uint32_t num2;
  char *text3;
  char *text4;
  char *text5;
  char *text6;
  char *text7;
  char *text8;
  uint32_t num9;
  char *text10;
  uint32_t num11;
  uint32_t num12;
  uint32_t num13;
  char *text14;
  uint32_t reserved60;
  struct StemSourceEntry *next;
  uint32_t reserved68;
  char textArea[4]; /* S + 4 bytes in a real entry */
} StemSourceEntry;

/* The item of a headword index: the entry list and the headword text inline.
 * One heap block of offsetof(HeadwordRecord, headword) + L + 4 bytes. A search
 * key needs only this shape; its entries word is never read. */
typedef struct HeadwordRecord {
  struct StemSourceEntry *entries;
  char headword[4]; /* L + 4 bytes in a real record */
} HeadwordRecord;

/* The handle of one dictionary (72 bytes on 32-bit). The library reads only
 * tree and next; the reserved words are zero in the handle it creates. */
typedef struct DictHandle {
  DictTree *tree;
  uint32_t reserved4[12];
  struct DictHandle *next;
  uint32_t reserved56[4];
} DictHandle;

/* One result of the lookup: 1252 bytes on every target. The gaps and spare
 * are never written by the library. */
typedef struct StemSourceRecord {
  uint32_t num0;        /*    0 */
  char headword[61];    /*    4 */
  char text1[201];      /*   65 */
  char text14[201];     /*  266 */
  uint8_t gap467;       /*  467, not written */
  uint16_t num2;        /*  468, low 16 bits */
  char text3[61];       /*  470 */
  char text4[256];      /*  531 */
  char text5[51];       /*  787 */
  char text6[256];      /*  838 */
  char text7[81];       /* 1094 */
  char text8[51];       /* 1175 */
  uint16_t num9;        /* 1226, low 16 bits */
  uint32_t reserved1;   /* 1228, 0 */
  uint32_t reserved2;   /* 1232, 0 */
  uint16_t num12;       /* 1236, low 16 bits */
  uint8_t gap1238[2];   /* 1238, not written */
  uint32_t reserved3;   /* 1240, 0 */
  uint8_t spare[8];     /* 1244, not written */
} StemSourceRecord;

/* ---- layout checks ----------------------------------------------------- */

#if defined(__cplusplus)
#  define KIVDICT_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define KIVDICT_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#  define KIVDICT_STATIC_ASSERT(cond, name) \
    typedef char kivdict_static_assert_##name[(cond) ? 1 : -1]
#endif

KIVDICT_STATIC_ASSERT(sizeof(StemSourceRecord) == 1252, record_size);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, headword) == 4, rec_headword);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text1) == 65, rec_text1);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text14) == 266, rec_text14);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, num2) == 468, rec_num2);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text3) == 470, rec_text3);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text4) == 531, rec_text4);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text5) == 787, rec_text5);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text6) == 838, rec_text6);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text7) == 1094, rec_text7);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text8) == 1175, rec_text8);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, num9) == 1226, rec_num9);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, reserved1) == 1228, rec_res1);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, reserved2) == 1232, rec_res2);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, num12) == 1236, rec_num12);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, reserved3) == 1240, rec_res3);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, spare) == 1244, rec_spare);

#if UINTPTR_MAX == 0xFFFFFFFFu
KIVDICT_STATIC_ASSERT(sizeof(DictTree) == 20, tree_size);
KIVDICT_STATIC_ASSERT(offsetof(DictTree, compare) == 0, tree_compare);
KIVDICT_STATIC_ASSERT(offsetof(DictTree, freeItem) == 4, tree_free);
KIVDICT_STATIC_ASSERT(offsetof(DictTree, count) == 8, tree_count);
KIVDICT_STATIC_ASSERT(offsetof(DictTree, maxCount) == 12, tree_max);
KIVDICT_STATIC_ASSERT(offsetof(DictTree, root) == 16, tree_root);
KIVDICT_STATIC_ASSERT(sizeof(DictTreeNode) == 16, node_size);
KIVDICT_STATIC_ASSERT(offsetof(DictTreeNode, item) == 0, node_item);
KIVDICT_STATIC_ASSERT(offsetof(DictTreeNode, balance) == 4, node_balance);
KIVDICT_STATIC_ASSERT(offsetof(DictTreeNode, left) == 8, node_left);
KIVDICT_STATIC_ASSERT(offsetof(DictTreeNode, right) == 12, node_right);
KIVDICT_STATIC_ASSERT(offsetof(HeadwordRecord, entries) == 0, hw_entries);
KIVDICT_STATIC_ASSERT(offsetof(HeadwordRecord, headword) == 4, hw_headword);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num0) == 0, e_num0);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text1) == 4, e_text1);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num2) == 8, e_num2);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text3) == 12, e_text3);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text4) == 16, e_text4);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text5) == 20, e_text5);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text6) == 24, e_text6);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text7) == 28, e_text7);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text8) == 32, e_text8);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num9) == 36, e_num9);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text10) == 40, e_text10);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num11) == 44, e_num11);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num12) == 48, e_num12);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, num13) == 52, e_num13);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, text14) == 56, e_text14);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, reserved60) == 60, e_res60);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, next) == 64, e_next);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, reserved68) == 68, e_res68);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceEntry, textArea) == 72, e_area);
KIVDICT_STATIC_ASSERT(sizeof(DictHandle) == 72, handle_size);
KIVDICT_STATIC_ASSERT(offsetof(DictHandle, tree) == 0, handle_tree);
KIVDICT_STATIC_ASSERT(offsetof(DictHandle, next) == 52, handle_next);
#endif

/* ---- the ten exports --------------------------------------------------- */

/* Loads every file that matches pattern (a directory part followed by a
 * file mask such as "*.kdd") into the system dictionary, in byte-wise name
 * order (unsigned bytes, as strcmp orders: "B.kdd" before "a.kdd"). The order
 * decides the order of entries under a headword that several files share and
 * the order in which resource names and descriptions are joined. Directories
 * are skipped; every file is tried, also after one has failed.
 *
 * The directory part is everything up to and including the last path
 * separator ('/' on POSIX systems, where '\' is an ordinary character of a
 * name; '\', '/' or a drive's ':' on Windows); without one the files are
 * looked up in the current directory, so a pattern shorter than five
 * characters such as "*" or "a.x" is taken like any other. The mask knows the
 * wildcards '*' (any run of characters) and '?' (one character); on POSIX
 * systems it is case-sensitive and a leading '.' has no special meaning.
 *
 * Paths are limited to 259 bytes (260 with the terminator, the Windows
 * MAX_PATH): a longer pattern gives KIVDICT_E_NO_MATCH and nothing is
 * enumerated; a found file whose full path (directory part and name) would be
 * longer is not opened and counts as a file that failed (KIVDICT_E_LOAD),
 * while the other files still load. A NULL pattern gives KIVDICT_E_NO_MATCH.
 * When memory runs out while the names are collected, the names that cannot
 * be kept are left out without a report.
 *
 * Returns KIVDICT_OK when every file loaded (or only directories matched),
 * KIVDICT_E_NO_MATCH when nothing matches (nothing has changed then),
 * otherwise the code of the last file that failed (KIVDICT_E_LOAD). Loading
 * again without DictDB_CleanUpSysDict() adds to what is loaded: the same
 * files twice give every entry twice and repeat the resource texts. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDict(const char *pattern);

/* Releases the system dictionary and the resource information; the library
 * is then empty again. Safe to call at any time, also twice. */
KIVDICT_API void KIVDICT_CALL DictDB_CleanUpSysDict(void);

/* Hands out the resource number and the resource name and description of the
 * loaded version-2 headers. Without a name, *name is "(undefined)"; without a
 * description, *description is "". Always returns KIVDICT_OK. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_GetResInfo(uint32_t *number, const char **name,
                                                         const char **description);

/* Not provided; reads nothing and returns KIVDICT_E_LOAD. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDictPg(void);

/* Not provided; each reads nothing and returns KIVDICT_E_NOT_PROVIDED. */
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDict(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDictList(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetHandle(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseDictList(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseAllDicts(void);

/* Looks word up, first along the host's handle chain (UTF-8 keys, texts
 * converted back to the host code page; the walk ends at the first dictionary
 * that has the headword), then in the system dictionary (the word itself,
 * texts unchanged). Fills one record per entry found. On entry *count is the
 * capacity of records; on KIVDICT_OK it is the number filled. When the array
 * is too small the result is KIVDICT_E_ARGUMENT and *count is the number of
 * records needed up to and including the first that did not fit. unused3 and
 * unused4 are not read. */
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetAllDEStemSourceEntries(
    const char *word, const DictHandle *handle, int32_t unused3, int32_t unused4,
    StemSourceRecord *records, uint32_t *count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KIVDICT_KIVDICT_H */
