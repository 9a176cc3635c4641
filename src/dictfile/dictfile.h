// Dictionary files: the encrypted block reader (AES-128-CBC through
// LibTomCrypt, zero IV, 16-byte blocks decrypted as requested) and the loader
// that merges one file into the system dictionary.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kivdict/kivdict.h"

namespace kivdict {

struct DictFile {
  std::FILE *stream;
  unsigned char block[16];    // decrypted bytes not yet handed out, from block[0]
  std::uint32_t available;    // valid bytes in block, 0 to 16
  // File bytes not yet read into block, from the file's size at open (the
  // largest value when that is unknown). Bounds the lengths a file states.
  std::uint64_t unread;
};

DictFile *DictFile_Open(const char *path);
// Delivers size * count bytes; count when all were delivered, else 0.
std::uint32_t DictFile_Read(void *destination, std::uint32_t size, std::uint32_t count,
                            DictFile *reader);
// Closes the stream and frees the reader; the result of fclose.
int DictFile_Close(DictFile *reader);
// An upper bound of the plaintext bytes that reads can still deliver: the
// bytes in block plus the whole blocks not yet read.
std::uint64_t DictFile_Remaining(const DictFile *reader);

// 0 when the file opened and its header passed; 7 otherwise.
std::int32_t DictFile_Load(const char *path);
// 1 when the magic and version are right; merges a version-2 header.
std::int32_t DictFile_ReadHeader(DictFile *reader);
// A new entry with next null.
StemSourceEntry *DictFile_ReadEntry(DictFile *reader);

}  // namespace kivdict
