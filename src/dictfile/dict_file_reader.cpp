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

#include "common/allocator.h"
#include "dictfile/dict_file_reader.h"
#include "dictfile/dict_format.h"
#include "kivdict_generated/dict_file_key.h"
#include "platform/platform.h"

namespace kivdict {
namespace {

constexpr std::uint32_t kBlockSize = format::kBlockSize;

symmetric_CBC cbcState;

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

DictFile *DictFile_Open(const char *path, DictFileOpenError *error) {
  DictFileOpenError ignored;
  if (error == nullptr) error = &ignored;
  *error = DictFileOpenError{};
  if (register_cipher(&aes_desc) == -1) {
    std::fprintf(stderr, "Error registering cipher.\n");
    error->failure = DictFileOpenFailure::kCipher;
    return nullptr;
  }
  static_assert(sizeof DictFileKey == format::kKeySize);
  const int err = cbc_start(find_cipher("aes"), format::kZeroIv, DictFileKey, sizeof DictFileKey,
                            0, &cbcState);
  if (err != CRYPT_OK) std::fprintf(stderr, "cbc_start error %s\n", error_to_string(err));

  const PlatformOpenResult opened = Platform_OpenRegularFile(path);
  if (opened.stream == nullptr) {
    error->failure = opened.failure == PlatformOpenFailure::kNotRegular
                         ? DictFileOpenFailure::kNotRegular
                         : DictFileOpenFailure::kSystem;
    error->systemError = opened.systemError;
    return nullptr;
  }
  error->fileSize = opened.size;
  auto *reader = static_cast<DictFile *>(Mem_Calloc(1, sizeof(DictFile)));
  if (reader == nullptr) {
    std::fclose(opened.stream);
    error->failure = DictFileOpenFailure::kNoMemory;
    return nullptr;
  }
  reader->stream = opened.stream;
  reader->unread = opened.size;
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
    reader->consumed += take;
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

std::uint64_t DictFile_Position(const DictFile *reader) { return reader->consumed; }

}  // namespace kivdict
