// The encrypted block reader: a forward-only stream over the AES-128-CBC
// decryption of one dictionary file (LibTomCrypt, zero IV, 16-byte blocks
// decrypted in place as their first byte is requested). The decryption state
// is one process-wide state that every DictFile_Open sets up afresh, so one
// file is read at a time.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kivdict {

struct DictFile {
  std::FILE *stream;
  unsigned char block[16];    // decrypted bytes not yet handed out, from block[0]
  std::uint32_t available;    // valid bytes in block, 0 to 16
  // File bytes not yet read into block, from the file's size at open (the
  // largest value when that is unknown). Bounds the lengths a file states.
  std::uint64_t unread;
  std::uint64_t consumed;     // plaintext bytes handed out so far
};

// Why DictFile_Open gave no reader.
enum class DictFileOpenFailure {
  kNone,
  kCipher,      // the cipher could not be registered ("Error registering cipher.")
  kSystem,      // the system refused to open the file; systemError holds errno
  kNotRegular,  // a directory, FIFO, device or socket
  kNoMemory,    // no memory for the reader
};

struct DictFileOpenError {
  DictFileOpenFailure failure = DictFileOpenFailure::kNone;
  int systemError = 0;
  std::uint64_t fileSize = UINT64_MAX;  // the size on disk when the file opened
};

// A new reader, or null (with *error filled when it is given).
DictFile *DictFile_Open(const char *path, DictFileOpenError *error = nullptr);
// Delivers size * count bytes; count when all were delivered, else 0.
std::uint32_t DictFile_Read(void *destination, std::uint32_t size, std::uint32_t count,
                            DictFile *reader);
// Closes the stream and frees the reader; the result of fclose.
int DictFile_Close(DictFile *reader);
// An upper bound of the plaintext bytes that reads can still deliver: the
// bytes in block plus the whole blocks not yet read.
std::uint64_t DictFile_Remaining(const DictFile *reader);
// The plaintext offset of the next byte a read delivers.
std::uint64_t DictFile_Position(const DictFile *reader);

}  // namespace kivdict
