// The encrypted block reader: a forward-only stream over the AES-128-CBC
// decryption of one dictionary file. Blocks of 16 bytes are read and
// decrypted in place only when their first byte is requested. The CBC state
// is one process-wide LibTomCrypt state that every DictFile_Open sets up
// afresh (zero IV), so one file is read at a time.
//
// A file whose length is not a whole number of blocks ends at its last whole
// block: the refill that meets the incomplete block fails, and from then on
// the reader stays at its end (every later read returns 0 without touching
// the stream).
#include <tomcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "common/allocator.h"
#include "dictfile/dictfile.h"
#include "kivdict_generated/dict_file_key.h"

namespace kivdict {
namespace {

constexpr std::uint32_t kBlockSize = 16;
constexpr unsigned char kZeroIv[kBlockSize] = {};

symmetric_CBC cbcState;

constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// Opens path for reading in binary mode and gives the file's size, or
// kUnknownSize when it is not known. Only a regular file is read: a FIFO or a
// terminal that matches a pattern would block the load for good (a FIFO
// already in fopen), so where such files exist the file is opened without
// blocking first and refused unless fstat says it is a regular file.
std::FILE *OpenRegularFile(const char *path, std::uint64_t *size) {
  *size = kUnknownSize;
#if defined(_WIN32)
  std::FILE *stream = std::fopen(path, "rb");
  struct _stat64 status;
  if (stream != nullptr && _fstat64(_fileno(stream), &status) == 0 &&
      (status.st_mode & _S_IFMT) == _S_IFREG && status.st_size >= 0) {
    *size = static_cast<std::uint64_t>(status.st_size);
  }
  return stream;
#else
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags == -1 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    close(fd);
    return nullptr;
  }
  std::FILE *stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    close(fd);
    return nullptr;
  }
  if (status.st_size >= 0) *size = static_cast<std::uint64_t>(status.st_size);
  return stream;
#endif
}

// One block from the stream into reader->block, decrypted; false when the
// stream cannot supply a whole block (now or at an earlier refill).
bool Refill(DictFile *reader) {
  if (std::feof(reader->stream) || std::ferror(reader->stream)) return false;
  const std::size_t got = std::fread(reader->block, 1, kBlockSize, reader->stream);
  if (got < kBlockSize) {
    reader->unread = 0;
    return false;
  }
  reader->unread = reader->unread >= kBlockSize ? reader->unread - kBlockSize : 0;
  reader->available = kBlockSize;
  const int err = cbc_decrypt(reader->block, reader->block, kBlockSize, &cbcState);
  if (err != CRYPT_OK) std::fprintf(stderr, "cbc_decrypt error %s\n", error_to_string(err));
  return true;
}

}  // namespace

DictFile *DictFile_Open(const char *path) {
  if (register_cipher(&aes_desc) == -1) {
    std::fprintf(stderr, "Error registering cipher.\n");
    return nullptr;
  }
  const int err = cbc_start(find_cipher("aes"), kZeroIv, DictFileKey, sizeof DictFileKey, 0,
                            &cbcState);
  if (err != CRYPT_OK) std::fprintf(stderr, "cbc_start error %s\n", error_to_string(err));

  std::uint64_t size = 0;
  std::FILE *stream = OpenRegularFile(path, &size);
  if (stream == nullptr) return nullptr;
  auto *reader = static_cast<DictFile *>(Mem_Calloc(1, sizeof(DictFile)));
  if (reader == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  reader->stream = stream;
  reader->unread = size;
  return reader;
}

std::uint32_t DictFile_Read(void *destination, std::uint32_t size, std::uint32_t count,
                            DictFile *reader) {
  const std::uint32_t wanted = size * count;
  if (wanted == 0) return 0;
  auto *out = static_cast<unsigned char *>(destination);
  std::uint32_t delivered = 0;
  for (;;) {
    if (reader->available == 0 && !Refill(reader)) return 0;
    const std::uint32_t take =
        reader->available < wanted - delivered ? reader->available : wanted - delivered;
    // Most reads are 4-byte numbers and lengths: a copy of fixed size, and a
    // shift of the whole block through a zero-padded copy, need no library
    // call. Only the first `available` bytes of block mean anything.
    if (take == 4) {
      std::memcpy(out + delivered, reader->block, 4);
    } else {
      std::memcpy(out + delivered, reader->block, take);
    }
    reader->available -= take;
    if (reader->available != 0) {
      unsigned char padded[2 * kBlockSize] = {};
      std::memcpy(padded, reader->block, kBlockSize);
      std::memcpy(reader->block, padded + take, kBlockSize);
    }
    delivered += take;
    if (delivered == wanted) return delivered / size;
  }
}

int DictFile_Close(DictFile *reader) {
  const int result = std::fclose(reader->stream);
  Mem_Free(reader);
  return result;
}

std::uint64_t DictFile_Remaining(const DictFile *reader) {
  const std::uint64_t whole = reader->unread - reader->unread % kBlockSize;
  if (whole > std::numeric_limits<std::uint64_t>::max() - reader->available) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return whole + reader->available;
}

}  // namespace kivdict
