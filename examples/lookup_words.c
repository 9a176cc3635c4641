/*
 * lookup_words - the whole cycle of a KivDict host, in plain C.
 *
 *   lookup_words PATTERN WORD...
 *
 * Loads the dictionary files that match PATTERN (a directory followed by a
 * file mask such as "*.kdd") into the system dictionary, prints the
 * resource information of their headers, looks each WORD up and prints the
 * records found, and releases everything again.
 *
 * The library speaks its host code page; this host speaks UTF-8, as a Linux
 * terminal does. It converts each WORD to the host code page before the
 * lookup and every text it prints back to UTF-8, with kivdict_codepage.h.
 * Control characters and the backslash are printed as \xNN.
 *
 * The record array starts small and grows: when it is too small, the lookup
 * returns KIVDICT_E_ARGUMENT and says in the count how many records it needed
 * up to the first one that did not fit. That is not necessarily the total, so
 * the host grows the array and asks again until the lookup succeeds.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"

/* Prints a host code page text as UTF-8. Every text field of a record ends
 * with a zero byte inside the field. */
static void print_text(const char *text) {
  size_t size = KIVDICT_HOST_UTF8_SIZE(strlen(text));
  char *utf8 = (char *)malloc(size);
  size_t i;
  if (utf8 == NULL) {
    printf("(no memory to show the text)");
    return;
  }
  KivDictHost_ToUtf8(utf8, size, text);
  for (i = 0; utf8[i] != '\0'; ++i) {
    unsigned char c = (unsigned char)utf8[i];
    if (c < 0x20 || c == 0x7F || c == '\\') {
      printf("\\x%02X", (unsigned)c);
    } else {
      putchar(c);
    }
  }
  free(utf8);
}

/* One text field of a record, left out when it is empty. */
static void print_field(const char *label, const char *field) {
  if (field[0] == '\0') {
    return;
  }
  printf("    %-8s ", label);
  print_text(field);
  putchar('\n');
}

static void print_record(size_t index, const StemSourceRecord *r) {
  printf("  record %lu: ", (unsigned long)index);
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

/* Looks word up in the system dictionary, growing *records as needed.
 * Returns the lookup's final status; *filled is the number of records. */
static KivDictStatus lookup(const char *word, StemSourceRecord **records, uint32_t *capacity,
                            uint32_t *filled) {
  /* A handle with neither a tree nor a next link: the host has no
   * dictionaries of its own, so only the system dictionary is searched. */
  DictHandle no_dictionaries;
  memset(&no_dictionaries, 0, sizeof no_dictionaries);

  for (;;) {
    uint32_t count = *capacity;
    KivDictStatus status =
        SQLDictDB_GetAllDEStemSourceEntries(word, &no_dictionaries, 0, 0, *records, &count);
    if (status == KIVDICT_E_ARGUMENT && count > *capacity) {
      /* Too small: count records were needed so far. Make room for at
       * least that many, doubling the array, and ask again. */
      uint32_t wanted = count > *capacity * 2 ? count : *capacity * 2;
      size_t bytes = (size_t)wanted * sizeof **records;
      StemSourceRecord *grown = NULL;
      if (wanted >= count && bytes / sizeof **records == wanted) {
        grown = (StemSourceRecord *)realloc(*records, bytes);
      }
      if (grown == NULL) {
        return status;
      }
      printf("  (array grown from %lu to %lu records)\n", (unsigned long)*capacity,
             (unsigned long)wanted);
      *records = grown;
      *capacity = wanted;
      continue;
    }
    *filled = status == KIVDICT_OK ? count : 0;
    return status;
  }
}

int main(int argc, char **argv) {
  StemSourceRecord *records = NULL;
  uint32_t capacity = 1;
  uint32_t number = 0;
  const char *name = NULL;
  const char *description = NULL;
  KivDictStatus status;
  int exit_code = 0;
  int i;

  if (argc < 2) {
    fprintf(stderr, "usage: %s PATTERN WORD...\n", argv[0]);
    return 2;
  }

  status = DictDB_InitSysDict(argv[1]);
  printf("DictDB_InitSysDict: %ld%s\n", (long)status,
         status == KIVDICT_OK           ? " (all files loaded)"
         : status == KIVDICT_E_NO_MATCH ? " (no file matches)"
         : status == KIVDICT_E_LOAD     ? " (a file could not be loaded)"
                                        : "");
  if (status == KIVDICT_E_NO_MATCH) {
    exit_code = 1;
  }

  /* The texts are the library's: read them, never free them. */
  DictDB_GetResInfo(&number, &name, &description);
  printf("resource number: %lu\nresource name: ", (unsigned long)number);
  print_text(name);
  printf("\nresource description: ");
  print_text(description);
  putchar('\n');

  records = (StemSourceRecord *)malloc(capacity * sizeof *records);
  if (records == NULL) {
    DictDB_CleanUpSysDict();
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    uint32_t filled = 0;
    uint32_t k;
    /* The host code page never needs more bytes than the UTF-8 form. */
    size_t size = strlen(argv[i]) + 1;
    char *word = (char *)malloc(size);
    if (word == NULL) {
      exit_code = 1;
      break;
    }
    printf("lookup %s\n", argv[i]);
    if (KivDictHost_FromUtf8(word, size, argv[i]) == KIVDICT_HOST_INVALID) {
      printf("  not UTF-8\n");
      free(word);
      exit_code = 1;
      continue;
    }
    status = lookup(word, &records, &capacity, &filled);
    free(word);
    if (status != KIVDICT_OK) {
      printf("  failed: 0x%08lX\n", (unsigned long)(uint32_t)status);
      exit_code = 1;
      continue;
    }
    printf("  %lu record(s)\n", (unsigned long)filled);
    for (k = 0; k < filled; ++k) {
      print_record(k, &records[k]);
    }
  }

  free(records);
  DictDB_CleanUpSysDict();
  return exit_code;
}
