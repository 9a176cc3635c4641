/*
 * own_chain - a host that brings dictionaries of its own.
 *
 * Besides the system dictionary that the library loads from files, a host
 * may pass the lookup a chain of its own DictHandle records. The lookup
 * reads them in place, so they must have the layout of the public header:
 * a DictHandle points to a DictTree of DictTreeNode, whose items are
 * HeadwordRecord blocks with their StemSourceEntry lists. Texts in these
 * dictionaries are UTF-8; the lookup searches them with the UTF-8 form of
 * the word and converts the texts it returns to the host code page.
 *
 * This host builds a chain of two handles: the first has no tree (the walk
 * goes on along its next link), the second a tree of one headword,
 * "Straße", with one entry. It looks up that word and a word that is not in
 * it, prints the records and frees its own blocks. The library never frees
 * or changes them, and it needs no dictionary file for this.
 *
 * The host itself speaks UTF-8: it converts its words to the host code page
 * for the lookup ("Straße" is "Stra\xE1e" there) and the texts of the
 * records back to UTF-8 for printing, with kivdict_codepage.h.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"

/* The tree's order: byte-wise over unsigned bytes, as the library orders
 * its own index. The lookup calls it with a node's item and its search key,
 * which has the shape of a HeadwordRecord. */
static int32_t KIVDICT_CALL compare_headwords(const void *item, const void *key) {
  const unsigned char *a = (const unsigned char *)((const HeadwordRecord *)item)->headword;
  const unsigned char *b = (const unsigned char *)((const HeadwordRecord *)key)->headword;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

static void free_entries(StemSourceEntry *entry) {
  while (entry != NULL) {
    StemSourceEntry *next = entry->next;
    free(entry);
    entry = next;
  }
}

/* Frees one item of the host's tree; the host calls it, the lookup never. */
static void KIVDICT_CALL free_headword(void *item) {
  HeadwordRecord *record = (HeadwordRecord *)item;
  free_entries(record->entries);
  free(record);
}

/* A HeadwordRecord block: the entries word, then the text and four zero
 * bytes. */
static HeadwordRecord *new_headword(const char *utf8) {
  size_t length = strlen(utf8);
  HeadwordRecord *record =
      (HeadwordRecord *)calloc(1, offsetof(HeadwordRecord, headword) + length + 4);
  if (record != NULL) {
    memcpy((char *)record + offsetof(HeadwordRecord, headword), utf8, length);
  }
  return record;
}

/* Places a text into an entry's text area at *used, returning its address;
 * NULL stays an absent text. */
static char *place_text(StemSourceEntry *entry, size_t *used, const char *utf8) {
  char *area = (char *)entry + offsetof(StemSourceEntry, textArea);
  char *text;
  if (utf8 == NULL) {
    return NULL;
  }
  text = area + *used;
  memcpy(text, utf8, strlen(utf8) + 1);
  *used += strlen(utf8) + 1;
  return text;
}

/* One StemSourceEntry block: the fixed part, then the texts one after
 * another in slot order, then four zero bytes. */
static StemSourceEntry *new_entry(void) {
  /* UTF-8, written as bytes so that the source's own encoding does not matter. */
  static const char *const texts[] = {
      "Stra\xC3\x9F" "e",                            /* text1 "Straße" */
      "die",                                         /* text3 */
      "Weg f\xC3\xBC" "r Fahrzeuge '|' Gehsteig",    /* text4 "für"; '|' is escaped */
      "5 \xE2\x82\xAC",                              /* text5 "5 €": 0xD5 in the host page */
      "Stra\xC3\x9F" "enbahn",                       /* text6 "Straßenbahn" */
      "\xC5\x92" "uvre \xE2\x89\xA0 ok",             /* text7 "Œuvre ≠ ok": 0xBC, and "?" */
  };
  size_t area = 0;
  size_t used = 0;
  size_t i;
  StemSourceEntry *entry;

  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    area += strlen(texts[i]) + 1;
  }
  entry = (StemSourceEntry *)calloc(1, offsetof(StemSourceEntry, textArea) + area + 4);
  if (entry == NULL) {
    return NULL;
  }
  entry->num0 = 7;
  entry->num2 = 2;
  entry->num9 = 9;
  entry->num12 = 12;
  entry->text1 = place_text(entry, &used, texts[0]);
  entry->text3 = place_text(entry, &used, texts[1]);
  entry->text4 = place_text(entry, &used, texts[2]);
  entry->text5 = place_text(entry, &used, texts[3]);
  entry->text6 = place_text(entry, &used, texts[4]);
  entry->text7 = place_text(entry, &used, texts[5]);
  /* text8, text10 and text14 stay absent. */
  return entry;
}

/* Prints a host code page text as UTF-8; every text field of a record ends
 * with a zero byte inside the field. */
static void print_text(const char *text) {
  char utf8[KIVDICT_HOST_UTF8_SIZE(255)];
  KivDictHost_ToUtf8(utf8, sizeof utf8, text);
  fputs(utf8, stdout);
}

static void print_field(const char *label, const char *field) {
  if (field[0] == '\0') {
    return;
  }
  printf("    %-8s ", label);
  print_text(field);
  putchar('\n');
}

/* Looks up a word given in UTF-8. */
static int look_up(const char *utf8_word, const DictHandle *chain) {
  StemSourceRecord records[4];
  uint32_t count = sizeof records / sizeof records[0];
  uint32_t k;
  char word[64];
  KivDictStatus status;

  if (KivDictHost_FromUtf8(word, sizeof word, utf8_word) >= sizeof word) {
    fprintf(stderr, "not UTF-8, or too long: %s\n", utf8_word);
    return 1;
  }
  status = SQLDictDB_GetAllDEStemSourceEntries(word, chain, 0, 0, records, &count);
  printf("lookup %s: status %ld, %lu record(s)\n", utf8_word, (long)status,
         (unsigned long)count);
  if (status != KIVDICT_OK) {
    return 1;
  }
  for (k = 0; k < count; ++k) {
    const StemSourceRecord *r = &records[k];
    printf("  record %lu: ", (unsigned long)k);
    print_text(r->headword);
    printf("\n    numbers  num0=%lu num2=%u num9=%u num12=%u\n", (unsigned long)r->num0,
           (unsigned)r->num2, (unsigned)r->num9, (unsigned)r->num12);
    print_field("text1", r->text1);
    print_field("text3", r->text3);
    print_field("text4", r->text4);
    print_field("text5", r->text5);
    print_field("text6", r->text6);
    print_field("text7", r->text7);
    print_field("text8", r->text8);
    print_field("text14", r->text14);
  }
  return 0;
}

int main(void) {
  DictHandle *first = (DictHandle *)calloc(1, sizeof(DictHandle));
  DictHandle *second = (DictHandle *)calloc(1, sizeof(DictHandle));
  DictTree *tree = (DictTree *)calloc(1, sizeof(DictTree));
  DictTreeNode *root = (DictTreeNode *)calloc(1, sizeof(DictTreeNode));
  HeadwordRecord *record = new_headword("Stra\xC3\x9F" "e"); /* "Straße" */
  StemSourceEntry *entry = new_entry();
  int failures = 0;

  if (first == NULL || second == NULL || tree == NULL || root == NULL || record == NULL ||
      entry == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }

  /* The one-entry tree: a root node with no children, balanced. */
  record->entries = entry;
  root->item = record;
  root->balance = KIVDICT_BALANCE_EVEN;
  tree->compare = compare_headwords;
  tree->freeItem = free_headword;
  tree->count = 1;
  tree->maxCount = 0;
  tree->root = root;

  /* The chain: first (no tree) -> second (the tree) -> end. */
  first->tree = NULL;
  first->next = second;
  second->tree = tree;
  second->next = NULL;

  failures += look_up("Stra\xC3\x9F" "e", first); /* "Straße" in UTF-8 */
  failures += look_up("Weg", first);

  /* The chain is the host's: the host frees it. */
  tree->freeItem(root->item);
  free(root);
  free(tree);
  free(second);
  free(first);
  return failures == 0 ? 0 : 1;
}
