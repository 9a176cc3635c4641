/*
 * record_dump - every byte of every record that a host gets for a list of
 * words, so that the records of two builds (linux-aarch64 or linux-i386
 * against linux-x86_64) can be compared byte for byte.
 *
 *   record_dump PATTERN WORDS_FILE
 *
 * Loads PATTERN into the system dictionary, prints its load status and its
 * resource information, then looks up each line of WORDS_FILE (UTF-8, one
 * word a line, converted to the host code page) with a zero-filled handle
 * and prints the status, the count and every byte of the records found, in
 * hexadecimal. Texts are printed as their host code page bytes in
 * hexadecimal, so that nothing is converted on the way out. The record array
 * is filled with 0xA5 before each call, so that the bytes the lookup never
 * writes (gap467, gap1238, spare) are the same in every build; it starts
 * with room for one record and grows until the lookup succeeds, as
 * examples/lookup_words.c does.
 *
 * Exits with 0 when the files loaded and every word was found with at least
 * one record (an empty list of words, or one that finds nothing, would make
 * any two builds look alike), 2 on a usage or input error, 1 otherwise.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"

enum { kBytesPerLine = 32, kFill = 0xA5 };

static void print_hex(const unsigned char *bytes, size_t size) {
  size_t i;
  for (i = 0; i < size; ++i) {
    printf("%02x", (unsigned)bytes[i]);
  }
}

static void print_text(const char *label, const char *text) {
  printf("%s ", label);
  print_hex((const unsigned char *)text, strlen(text));
  putchar('\n');
}

static void print_record(uint32_t index, const StemSourceRecord *record) {
  const unsigned char *bytes = (const unsigned char *)record;
  size_t offset;
  for (offset = 0; offset < sizeof *record; offset += kBytesPerLine) {
    size_t size = sizeof *record - offset;
    if (size > kBytesPerLine) {
      size = kBytesPerLine;
    }
    printf("  record %u +%04u ", (unsigned)index, (unsigned)offset);
    print_hex(bytes + offset, size);
    putchar('\n');
  }
}

/* Looks word (host code page) up and prints what the lookup gives; 1 when
 * it found at least one record, 0 when not, -1 when memory ran out. */
static int dump_word(const char *word) {
  DictHandle handle;
  StemSourceRecord *records = NULL;
  uint32_t capacity = 1;
  uint32_t count;
  uint32_t i;
  KivDictStatus status;
  memset(&handle, 0, sizeof handle);
  for (;;) {
    StemSourceRecord *grown =
        (StemSourceRecord *)realloc(records, (size_t)capacity * sizeof *records);
    if (grown == NULL) {
      free(records);
      return -1;
    }
    records = grown;
    memset(records, kFill, (size_t)capacity * sizeof *records);
    count = capacity;
    status = SQLDictDB_GetAllDEStemSourceEntries(word, &handle, 0, 0, records, &count);
    if (status != KIVDICT_E_ARGUMENT || count <= capacity || capacity >= 1u << 16) {
      break;
    }
    capacity *= 2;
  }
  print_text("word", word);
  printf("  status %ld count %lu\n", (long)status, (unsigned long)count);
  if (status == KIVDICT_OK) {
    for (i = 0; i < count; ++i) {
      print_record(i, &records[i]);
    }
  }
  free(records);
  return status == KIVDICT_OK && count > 0 ? 1 : 0;
}

int main(int argc, char **argv) {
  FILE *words;
  char line[1024];
  char word[1024];
  uint32_t number = 0;
  const char *name = NULL;
  const char *description = NULL;
  KivDictStatus status;
  unsigned long looked_up = 0;
  int failed = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: record_dump PATTERN WORDS_FILE\n");
    return 2;
  }
  words = fopen(argv[2], "r");
  if (words == NULL) {
    fprintf(stderr, "record_dump: cannot open %s\n", argv[2]);
    return 2;
  }

  status = DictDB_InitSysDict(argv[1]);
  printf("load status %ld\n", (long)status);
  DictDB_GetResInfo(&number, &name, &description);
  printf("number %lu\n", (unsigned long)number);
  print_text("name", name);
  print_text("description", description);
  if (status != KIVDICT_OK) {
    fprintf(stderr, "record_dump: %s did not load: status %ld\n", argv[1], (long)status);
    failed = 1;
  }

  while (fgets(line, sizeof line, words) != NULL) {
    size_t length = strcspn(line, "\r\n");
    int found;
    if (line[length] == '\0' && !feof(words)) {
      fprintf(stderr, "record_dump: a line of %s is too long\n", argv[2]);
      fclose(words);
      return 2;
    }
    line[length] = '\0';
    if (KivDictHost_FromUtf8(word, sizeof word, line) == KIVDICT_HOST_INVALID) {
      fprintf(stderr, "record_dump: a word of %s is not UTF-8\n", argv[2]);
      fclose(words);
      return 2;
    }
    ++looked_up;
    found = dump_word(word);
    if (found < 0) {
      fprintf(stderr, "record_dump: no memory for the records\n");
      fclose(words);
      return 2;
    }
    if (found == 0) {
      fprintf(stderr, "record_dump: %s found no record\n", line);
      failed = 1;
    }
  }
  fclose(words);
  DictDB_CleanUpSysDict();
  if (looked_up == 0) {
    fprintf(stderr, "record_dump: %s holds no word\n", argv[2]);
    failed = 1;
  }
  return failed;
}
