/*
 * kivdict.h - the public interface of the KivDict dictionary library.
 *
 * KivDict serves a read-only dictionary (the "system dictionary") inside the
 * host's process. The host names a set of encrypted dictionary files by a
 * wildcard pattern, the library decrypts and parses them into one in-memory
 * headword index, and the host looks words up and receives fixed-size
 * records in an array that it supplies. It can also ask for the resource
 * information that the files' headers carry: a number, a name and a
 * description.
 *
 * What is not declared in this file is not part of the published interface.
 *
 * CONVENTIONS
 *
 * Calling order. DictDB_InitSysDict() one or more times; then any number of
 * SQLDictDB_GetAllDEStemSourceEntries() and DictDB_GetResInfo() calls; then
 * DictDB_CleanUpSysDict(), after which the cycle may start again from the
 * empty state. Any other order does no harm: lookups and resource
 * information reflect what is loaded at the moment of the call. Nothing runs
 * when the library is loaded or unloaded; a host that does not call
 * DictDB_CleanUpSysDict() leaves its memory to the end of the process.
 *
 * Ownership of every block that crosses this interface.
 *   - The system dictionary (its DictHandle, DictTree, nodes, headword
 *     records and entries) and the two resource texts belong to the library
 *     and live until DictDB_CleanUpSysDict(). The host never sees the system
 *     dictionary's handle; the lookup reaches it by itself.
 *   - The texts that DictDB_GetResInfo() hands out are borrowed: they stay
 *     valid until the next DictDB_InitSysDict() (which may move a text when it
 *     appends to it) or DictDB_CleanUpSysDict(). Never free or write them.
 *   - A DictHandle chain passed to the lookup, with its trees, nodes,
 *     headword records, entries and texts, belongs to the host. The library
 *     reads it during the call and never frees, changes or keeps it; it calls
 *     the trees' compare callbacks and never their freeItem.
 *   - StemSourceRecord arrays belong to the host. The lookup writes only the
 *     records it fills, from the first on and never beyond the capacity given
 *     in *count, and inside them every field except gap467, gap1238 and
 *     spare, which keep what the host's array held.
 *   - The pattern and the query word belong to the host and are only read.
 *
 * Pointers that must be valid.
 *   - DictDB_InitSysDict(): pattern, a NUL-terminated text (NULL is
 *     answered with KIVDICT_E_NO_MATCH).
 *   - DictDB_GetResInfo(): all three pointers; none is tested.
 *   - SQLDictDB_GetAllDEStemSourceEntries(): word and count are tested (a
 *     missing one gives KIVDICT_E_ARGUMENT), then the handle (a missing one
 *     gives KIVDICT_E_NO_HANDLE). The record array is not tested and must
 *     hold as many records as *count says on entry; it may be NULL when
 *     *count is 0. Every handle of the chain, and everything its tree
 *     reaches, must be valid as described at the lookup.
 *   - The other six exports read no argument.
 *
 * Threads. One call at a time. Nothing inside the library is locked: the host
 * must not overlap calls from several threads, and no lookup may run while
 * DictDB_InitSysDict() or DictDB_CleanUpSysDict() runs. Only one dictionary
 * file is decrypted at a time, through one process-wide decryption state.
 *
 * Text. Every text that crosses this interface is a NUL-terminated 8-bit text
 * in the host code page: IBM code page 858 (850 with the euro sign at 0xD5),
 * except that 0xBB is U+0153 (oe) and 0xBC is U+0152 (OE). The library
 * converts the UTF-8 of the dictionary files to it while loading; characters
 * that the code page lacks become "?". Texts in trees that the host builds
 * for its own handle chain are taken to be UTF-8 and are converted when the
 * lookup returns them.
 *
 * A text in a file that is not UTF-8 (a continuation byte where a character
 * begins, or a sequence cut short; see kivdict_codepage.h) is converted in
 * place up to its first bad sequence and then left: with N the number of
 * characters before that sequence, the text becomes those N characters in
 * the host code page, followed by the stored bytes from byte N of the stored
 * text on, unchanged, up to its end. For "K\xC3\xA4se\xE4" (one bad byte
 * at the end) that is "K\x84se" and then the stored bytes from byte 4 on,
 * "e\xE4": "K\x84see\xE4". A host that needs such a headword forms it so:
 * KivDictHost_FromUtf8() gives the N characters (it returns
 * KIVDICT_HOST_INVALID and leaves them in its output), and the rest is
 * copied from byte N of the UTF-8 text.
 *
 * Status codes. Pinned values that never change (KIVDICT_OK and below):
 *   KIVDICT_OK              0           success
 *   KIVDICT_E_NO_MATCH      4           DictDB_InitSysDict(): nothing matches,
 *                                       or the pattern cannot name a file
 *   KIVDICT_E_LOAD          7           DictDB_InitSysDict(): a file failed to
 *                                       load; DictDB_InitSysDictPg(): always
 *   KIVDICT_E_NOT_PROVIDED  -1          the five SQLDictDB_ stubs: always
 *   KIVDICT_E_ARGUMENT      0x82001001  the lookup: word or count missing,
 *                                       the record array too small, or no
 *                                       memory for the search key
 *   KIVDICT_E_NO_HANDLE     0x81001005  the lookup: no handle given
 * DictDB_GetResInfo() always returns KIVDICT_OK; DictDB_CleanUpSysDict()
 * returns nothing and cannot fail.
 *
 * Console. The library prints only these messages: "Kein Speicher mehr
 * frei!\n" on standard output when a tree node cannot be allocated, and
 * "Error registering cipher.\n", "cbc_start error %s\n" and
 * "cbc_decrypt error %s\n" on standard error. It writes no file and keeps
 * nothing between processes.
 *
 * Calling convention. KIVDICT_CALL is the convention of the exports and of
 * the tree callbacks: nothing on Linux; on Windows __cdecl, or __stdcall when
 * the library was built with KIVDICT_STDCALL, in which case the host defines
 * KIVDICT_STDCALL too (the CMake package and kivdict.pc do so). The exported
 * names are undecorated either way.
 *
 * Records. The structs below have the byte offsets of the 32-bit targets
 * (Linux i386, Windows i686). On the 64-bit targets (Linux x86_64, which is
 * LP64, and Windows x86_64, which is LLP64) pointers are 8 bytes and the same
 * fields keep their order with natural alignment; the records hold no long,
 * so both 64-bit models lay them out alike. Static assertions below check
 * every offset and size on both, so a host compiled with this header always
 * matches the library it links. The sizes, for hosts that declare the
 * records themselves (ctypes, cffi):
 *   record            32-bit  64-bit
 *   DictTree              20      32   root at 16 / 24
 *   DictTreeNode          16      32   left at 8 / 16, right at 12 / 24
 *   HeadwordRecord         8      16   headword at 4 / 8
 *   StemSourceEntry       76     136   next at 64 / 120, textArea at 72 / 132
 *   DictHandle            72      80   next at 52 / 56
 *   StemSourceRecord    1252    1252   the same offsets on every target
 * HeadwordRecord and StemSourceEntry are the fixed parts of blocks that
 * carry their texts behind them (see each record).
 *
 * Linking. The shared library (libkivdict.so, kivdict.dll) needs nothing
 * defined. A host that links the static library (libkivdict.a) defines
 * KIVDICT_STATIC, which the CMake target KivDict::kivdict_static and
 * kivdict-static.pc do for it; on Windows the functions are otherwise
 * declared as imported from kivdict.dll.
 *
 * Languages. This header is C89 and C++98 and compiles without warnings as
 * any later C or C++. It includes <stdint.h>, which C99 and C++11 define; a
 * C89 or C++98 host needs a C library that has one, as glibc, MinGW-w64 and
 * Microsoft's C library (since Visual Studio 2010) have. kivdict_codepage.h
 * beside it converts between the host code page and UTF-8.
 */
#ifndef KIVDICT_KIVDICT_H
#define KIVDICT_KIVDICT_H

#include <stddef.h>
#include <stdint.h>

/* ---- version ----------------------------------------------------------- */

/* The version of this header and of the library it belongs to. The build
 * takes its version from these lines: the soname (libkivdict.so.MAJOR), the
 * CMake package and kivdict.pc carry the same number. */
#define KIVDICT_VERSION_MAJOR 0
#define KIVDICT_VERSION_MINOR 1
#define KIVDICT_VERSION_PATCH 0
#define KIVDICT_VERSION_STRING "0.1.0"

/* ---- export and calling-convention macros ------------------------------ */

#if defined(_WIN32)
#  if defined(KIVDICT_STDCALL)
#    define KIVDICT_CALL __stdcall
#  else
#    define KIVDICT_CALL __cdecl
#  endif
#else
#  define KIVDICT_CALL
#endif

#if defined(KIVDICT_STATIC)
#  define KIVDICT_API
#elif defined(_WIN32)
#  if defined(KIVDICT_BUILDING_LIBRARY)
#    define KIVDICT_API __declspec(dllexport)
#  else
#    define KIVDICT_API __declspec(dllimport)
#  endif
#elif defined(KIVDICT_BUILDING_LIBRARY)
#  define KIVDICT_API __attribute__((visibility("default")))
#else
#  define KIVDICT_API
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
 * item); only the sign of the result counts: greater than 0 when the node's
 * item sorts after the key, 0 when they are equal, less than 0 when it sorts
 * before. It may be called more than once with the same pair and must depend
 * on nothing but its two arguments. The lookup's key is shaped like a
 * HeadwordRecord; the library's own trees order headwords byte-wise over
 * unsigned bytes. */
typedef int32_t(KIVDICT_CALL *DictTreeCompareFn)(const void *item, const void *key);
/* Called once with each item when a tree is destroyed. */
typedef void(KIVDICT_CALL *DictTreeFreeFn)(void *item);

/* A height-balanced search tree of item pointers (20 bytes, 32 on 64-bit). The
 * tree owns its nodes and items. A host that builds one for its chain keeps
 * the order of compare: each node's left subtree sorts before it, its right
 * subtree after it; the lookup reads only compare and root. */
typedef struct DictTree {
  DictTreeCompareFn compare;
  DictTreeFreeFn freeItem;
  uint32_t count;    /* successful insertions */
  uint32_t maxCount; /* item limit; 0 means none */
  struct DictTreeNode *root;
} DictTree;

/* One node of a DictTree (16 bytes, 32 on 64-bit). The balance is a signed
 * two-bit value in the low two bits of its word: 0 balanced, 1 right-heavy
 * (+1), 3 left-heavy (-1). The upper 30 bits are not part of it. The lookup
 * reads item, left and right, never the balance. */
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

/* One entry of a headword. The entry and its texts are one heap block of
 * offsetof(StemSourceEntry, textArea) + S + 4 bytes: the fixed part, then the
 * texts one after another in slot order, then four zero bytes. A text pointer
 * points into the entry's own text area, or is NULL when the text is absent.
 * next links the entries of one headword, NULL after the last. text10,
 * num11 and num13 are kept but never read by the lookup. */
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

/* The item of a headword index: the entry list (NULL when empty) and the
 * headword text inline, followed by four zero bytes. One heap block of
 * offsetof(HeadwordRecord, headword) + L + 4 bytes for L stored bytes. A search
 * key needs only this shape; its entries word is never read. */
typedef struct HeadwordRecord {
  struct StemSourceEntry *entries;
  char headword[4]; /* L + 4 bytes in a real record */
} HeadwordRecord;

/* The handle of one dictionary (72 bytes, 80 on 64-bit): its tree (or NULL) and
 * the next handle of a chain (or NULL at its end). The library reads only
 * tree and next; the reserved words are zero in the handle it creates. */
typedef struct DictHandle {
  DictTree *tree;
  uint32_t reserved4[12];
  struct DictHandle *next;
  uint32_t reserved56[4];
} DictHandle;

/* One result of the lookup: 1252 bytes on every target; record i of an array
 * starts at byte i * 1252. Texts are in the host code page; integers in the
 * machine's byte order. The lookup fills a record from one entry:
 *   - headword from the headword record found; num0 whole; num2, num9 and
 *     num12 as their low 16 bits; reserved1 to reserved3 zero. text10, num11
 *     and num13 of the entry are not carried.
 *   - A text field of size S whose text is absent gets a zero first byte and
 *     no other byte is written. A present text is copied up to S - 2 bytes
 *     (a longer one is cut, possibly inside a UTF-8 sequence in pass 1) and
 *     the rest of the field is zero-filled.
 *   - In text4, text6 and text7 every apostrophe, bar, apostrophe ("'|'") is
 *     then written as "'||'" when the whole result fits the field with its
 *     terminator; otherwise the copied text stays as it is.
 *   - In pass 1 the nine texts are then converted from UTF-8 in place; bytes
 *     behind a field's terminator carry no meaning.
 * So every text field ends with a zero byte inside the field. gap467,
 * gap1238 and spare are never written. */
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

/* KIVDICT_STATIC_ASSERT(cond, name): a compile-time check; name makes the
 * message, or the array type that C89 and C++98 fail on, unique. */
/* MSVC's C++ has static_assert from Visual Studio 2010 on, while it reports
 * __cplusplus as 199711L; its C has it only as an extension, which /W4
 * warns of, so C takes one of the other forms. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#  define KIVDICT_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define KIVDICT_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#  define KIVDICT_STATIC_ASSERT(cond, name) \
    typedef char kivdict_static_assert_##name[(cond) ? 1 : -1]
#endif

/* KIVDICT_CHECK_LAYOUT(value, on32, on64, name): value is on32 where
 * pointers are 4 bytes and on64 where they are 8. Decided by sizeof rather
 * than by the preprocessor, so that no target skips the check. */
#define KIVDICT_CHECK_LAYOUT(value, on32, on64, name)                                 \
  KIVDICT_STATIC_ASSERT(sizeof(void *) == 4   ? (value) == (on32)                     \
                        : sizeof(void *) == 8 ? (value) == (on64)                     \
                                              : 1,                                    \
                        name)

KIVDICT_STATIC_ASSERT(sizeof(StemSourceRecord) == 1252, record_size);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, headword) == 4, rec_headword);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text1) == 65, rec_text1);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, text14) == 266, rec_text14);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, gap467) == 467, rec_gap467);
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
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, gap1238) == 1238, rec_gap1238);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, reserved3) == 1240, rec_res3);
KIVDICT_STATIC_ASSERT(offsetof(StemSourceRecord, spare) == 1244, rec_spare);

KIVDICT_CHECK_LAYOUT(sizeof(DictTree), 20, 32, tree_size);
KIVDICT_CHECK_LAYOUT(offsetof(DictTree, compare), 0, 0, tree_compare);
KIVDICT_CHECK_LAYOUT(offsetof(DictTree, freeItem), 4, 8, tree_free);
KIVDICT_CHECK_LAYOUT(offsetof(DictTree, count), 8, 16, tree_count);
KIVDICT_CHECK_LAYOUT(offsetof(DictTree, maxCount), 12, 20, tree_max);
KIVDICT_CHECK_LAYOUT(offsetof(DictTree, root), 16, 24, tree_root);
KIVDICT_CHECK_LAYOUT(sizeof(DictTreeNode), 16, 32, node_size);
KIVDICT_CHECK_LAYOUT(offsetof(DictTreeNode, item), 0, 0, node_item);
KIVDICT_CHECK_LAYOUT(offsetof(DictTreeNode, balance), 4, 8, node_balance);
KIVDICT_CHECK_LAYOUT(offsetof(DictTreeNode, left), 8, 16, node_left);
KIVDICT_CHECK_LAYOUT(offsetof(DictTreeNode, right), 12, 24, node_right);
KIVDICT_CHECK_LAYOUT(sizeof(HeadwordRecord), 8, 16, hw_size);
KIVDICT_CHECK_LAYOUT(offsetof(HeadwordRecord, entries), 0, 0, hw_entries);
KIVDICT_CHECK_LAYOUT(offsetof(HeadwordRecord, headword), 4, 8, hw_headword);
KIVDICT_CHECK_LAYOUT(sizeof(StemSourceEntry), 76, 136, e_size);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num0), 0, 0, e_num0);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text1), 4, 8, e_text1);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num2), 8, 16, e_num2);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text3), 12, 24, e_text3);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text4), 16, 32, e_text4);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text5), 20, 40, e_text5);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text6), 24, 48, e_text6);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text7), 28, 56, e_text7);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text8), 32, 64, e_text8);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num9), 36, 72, e_num9);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text10), 40, 80, e_text10);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num11), 44, 88, e_num11);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num12), 48, 92, e_num12);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, num13), 52, 96, e_num13);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, text14), 56, 104, e_text14);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, reserved60), 60, 112, e_res60);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, next), 64, 120, e_next);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, reserved68), 68, 128, e_res68);
KIVDICT_CHECK_LAYOUT(offsetof(StemSourceEntry, textArea), 72, 132, e_area);
KIVDICT_CHECK_LAYOUT(sizeof(DictHandle), 72, 80, handle_size);
KIVDICT_CHECK_LAYOUT(offsetof(DictHandle, tree), 0, 0, handle_tree);
KIVDICT_CHECK_LAYOUT(offsetof(DictHandle, reserved4), 4, 8, handle_res4);
KIVDICT_CHECK_LAYOUT(offsetof(DictHandle, next), 52, 56, handle_next);
KIVDICT_CHECK_LAYOUT(offsetof(DictHandle, reserved56), 56, 64, handle_res56);

/* ---- the ten exports --------------------------------------------------- */

/* DictDB_InitSysDict - load the dictionary files that match a pattern.
 *
 * pattern: a NUL-terminated 8-bit path text, only read: a directory part
 * followed by a file mask, such as the directory "dicts/" followed by the
 * mask "*.kdd". A NULL pattern gives KIVDICT_E_NO_MATCH.
 *
 * Loads every file that matches pattern into the system dictionary, in
 * byte-wise name order (unsigned bytes, as strcmp orders: "B.kdd" before
 * "a.kdd"). The order decides the order of entries under a headword that
 * several files share and the order in which resource names and
 * descriptions are joined. Directories are skipped; every file is tried,
 * also after one has failed, and what a failing file added before it failed
 * stays.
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
 * while the other files still load. When memory runs out while the names are
 * collected, the names that cannot be kept are left out without a report.
 *
 * Loading adds to what is loaded already: new headwords are inserted, the
 * entries of a headword met again are appended behind the existing ones, the
 * resource number keeps the largest header number, and the names and
 * descriptions of version-2 headers are appended (" + " between names,
 * " - " between descriptions). Loading the same files twice without
 * DictDB_CleanUpSysDict() therefore gives every entry twice and repeats the
 * resource texts.
 *
 * Returns:
 *   KIVDICT_OK          every matching file loaded, or only directories
 *                       matched (then nothing is loaded).
 *   KIVDICT_E_NO_MATCH  nothing matches the pattern, the pattern is too long
 *                       or NULL; nothing has changed.
 *   KIVDICT_E_LOAD      a file could not be opened, its header is not that of
 *                       a dictionary file, or its path is too long: the code
 *                       of the last file that failed (a later success does
 *                       not clear it).
 * Messages of the loading path (see Console) may appear while it runs. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDict(const char *pattern);

/* DictDB_CleanUpSysDict - release the system dictionary.
 *
 * Frees the system dictionary with every headword record and entry, and the
 * resource name and description, and sets the resource number to 0: the
 * library is empty again, and resource texts handed out before are no longer
 * valid. Safe at any time; on the empty state (and so when called twice) it
 * does nothing. Returns nothing and cannot fail. */
KIVDICT_API void KIVDICT_CALL DictDB_CleanUpSysDict(void);

/* DictDB_GetResInfo - the resource information of the loaded files.
 *
 * number:      receives the largest number of the loaded files' version-2
 *              headers, or 0 when none has been loaded.
 * name:        receives the names of those headers, joined in load order,
 *              or "(undefined)" when there is none.
 * description: receives their descriptions joined likewise, or "" when
 *              there is none.
 * All three must be valid pointers; none is tested. A loaded name or
 * description that is empty is handed out as the empty text it is. The texts
 * are borrowed (see Ownership). Always returns KIVDICT_OK. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_GetResInfo(uint32_t *number, const char **name,
                                                         const char **description);

/* DictDB_InitSysDictPg - not provided.
 * Reads nothing, changes nothing and always returns KIVDICT_E_LOAD. */
KIVDICT_API KivDictStatus KIVDICT_CALL DictDB_InitSysDictPg(void);

/* SQLDictDB_OpenDict, SQLDictDB_OpenDictList, SQLDictDB_GetHandle,
 * SQLDictDB_CloseDictList, SQLDictDB_CloseAllDicts - not provided.
 * Each reads nothing, changes nothing and always returns
 * KIVDICT_E_NOT_PROVIDED. */
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDict(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_OpenDictList(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetHandle(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseDictList(void);
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_CloseAllDicts(void);

/* SQLDictDB_GetAllDEStemSourceEntries - look a word up.
 *
 * word:     NUL-terminated text in the host code page, only read. NULL gives
 *           KIVDICT_E_ARGUMENT. The empty text is searched like any other.
 * handle:   the first DictHandle of the host's own chain, only read. NULL
 *           gives KIVDICT_E_NO_HANDLE. A host without dictionaries of its own
 *           passes a zero-filled DictHandle (no tree, no next): then only the
 *           system dictionary is searched.
 * unused3, unused4: not read.
 * records:  the host's array of *count records, not tested; written from
 *           record 0 on. It may be NULL when *count is 0.
 * count:    on entry the capacity of records, read once at the start; on
 *           return as below. NULL gives KIVDICT_E_ARGUMENT.
 *
 * The search has two passes:
 *   1. The host's chain, from handle along the next links. Each handle's
 *      tree is searched for the UTF-8 form of word; a NULL tree finds
 *      nothing. The walk ends at the first dictionary whose tree holds the
 *      headword, even when its entry list is empty. The texts of the records
 *      it fills are converted from UTF-8 to the host code page.
 *   2. The system dictionary, when one is loaded, searched once for word
 *      itself; its texts are copied unchanged.
 * Each entry found fills the next record, in list order, pass 1 before pass
 * 2; a headword found in both passes gives both lists. How a record is
 * filled is described at StemSourceRecord.
 *
 * What the chain must be: every handle valid, its tree NULL or a DictTree
 * whose compare accepts a HeadwordRecord-shaped key (the entries word of the
 * key means nothing) and whose root, nodes and items are valid; each item a
 * HeadwordRecord with a NUL-terminated UTF-8 headword and a NULL-terminated
 * entry list; each entry's text pointers NULL or NUL-terminated UTF-8 texts.
 * Of these the lookup reads only DictHandle tree and next, DictTree compare
 * and root, DictTreeNode item, left and right, HeadwordRecord entries and
 * headword, and the entry fields that a record receives plus next. The chain
 * must end in a NULL next link.
 *
 * Returns:
 *   KIVDICT_OK           *count is the number of records filled; 0 when the
 *                        word is found nowhere, which is no failure.
 *   KIVDICT_E_ARGUMENT   word or count is NULL (tested before the handle):
 *                        nothing is written and *count keeps its value.
 *                        Or the array is too small: the records before the
 *                        first that did not fit are complete, that record and
 *                        all after it are not touched, and *count is the
 *                        number of records needed up to and including the
 *                        first that did not fit. That is not the total: the
 *                        rest is not examined, so a host that grows its array
 *                        to *count and asks again may meet a further overflow
 *                        with a larger count. Grow and ask again until the
 *                        result is KIVDICT_OK.
 *                        Or memory for the search key ran out (only a chain
 *                        with a tree needs one): nothing is searched or
 *                        written and *count keeps its value.
 *   KIVDICT_E_NO_HANDLE  handle is NULL (word and count given): nothing is
 *                        written and *count keeps its value.
 * The lookup prints nothing and changes neither the index nor the chain. */
KIVDICT_API KivDictStatus KIVDICT_CALL SQLDictDB_GetAllDEStemSourceEntries(
    const char *word, const DictHandle *handle, int32_t unused3, int32_t unused4,
    StemSourceRecord *records, uint32_t *count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KIVDICT_KIVDICT_H */
