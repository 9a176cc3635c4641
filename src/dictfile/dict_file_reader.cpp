// The encrypted block reader: a forward-only stream over the AES-128-CBC
// decryption of one dictionary file. The CBC state is one process-wide
// LibTomCrypt state that every DictFile_Open sets up afresh (zero IV), so one
// file is read at a time.
//
// The stream is read unbuffered, a buffer's worth at a time, into the
// reader's own buffer. Reading file bytes ahead changes nothing that can be
// seen; decrypting ahead would (the chaining state, and the messages of a
// failing cbc_decrypt), so a block is decrypted, in place with one 16-byte
// cbc_decrypt, only when a read asks for its first byte. A read is served
// from the buffer with one copy.
//
// A file whose length is not a whole number of blocks ends at its last whole
// block: the read that reaches into the incomplete block fails, and from
// then on the reader stays at its end (every later read returns 0 without
// touching the stream). A read error of the stream ends it the same way, at
// the last whole block read before it; the reader keeps its errno value, so
// that a file that cannot be read is not taken for one cut short.
#include <tomcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/allocator.h"
#include "dictfile/dict_file_reader.h"
#include "dictfile/dict_format.h"
#include "kivdict_generated/dict_file_key.h"
#include "platform/platform.h"

namespace kivdict {
namespace {

constexpr std::uint32_t kBlockSize = format::kBlockSize;
static_assert(kDictFileBufferSize % kBlockSize == 0);

symmetric_CBC cbcState;

// Moves the bytes not yet decrypted (less than a block, all plaintext having
// been handed out) to the front of the buffer and fills the rest from the
// stream. False when no further whole block can be had.
bool Refill(DictFile *reader) {
  const std::uint32_t rest = reader->filled - reader->decrypted;
  if (reader->plaintext != nullptr && reader->decrypted > 0) {
    reader->plaintext(reader->plaintextContext, reader->base, reader->buffer, reader->decrypted);
  }
  std::memmove(reader->buffer, reader->buffer + reader->decrypted, rest);
  reader->base += reader->decrypted;
  reader->next = reader->decrypted = 0;
  reader->filled = rest;
  if (!reader->streamEnded) {
    if (reader->progress != nullptr) reader->progress(reader->progressContext, reader->base);
    const std::size_t room = kDictFileBufferSize - rest;
    int error = 0;
    const std::size_t got = Platform_ReadFile(reader->stream, reader->buffer + rest, room, &error);
    reader->filled += static_cast<std::uint32_t>(got);
    if (got < room) {
      reader->streamEnded = true;
      reader->readError = error;
      reader->unread = 0;
    } else {
      reader->unread = reader->unread >= got ? reader->unread - got : 0;
    }
  }
  return reader->filled - reader->decrypted >= kBlockSize;
}

}  // namespace

DictFile *DictFile_Open(const char *path, DictFileOpenError *error) {
  DictFileOpenError ignored;
  if (error == nullptr) error = &ignored;
  *error = DictFileOpenError{};
  if (register_cipher(&aes_desc) == -1) {
    std::fprintf(stderr, "Error registering cipher.\n");
    error->failure = DictLoadFailure::kCipher;
    return nullptr;
  }
  static_assert(sizeof DictFileKey == format::kKeySize);
  const int err = cbc_start(find_cipher("aes"), format::kZeroIv, DictFileKey, sizeof DictFileKey,
                            0, &cbcState);
  if (err != CRYPT_OK) std::fprintf(stderr, "cbc_start error %s\n", error_to_string(err));

  const PlatformOpenResult opened = Platform_OpenRegularFile(path);
  if (opened.stream == nullptr) {
    error->failure = opened.failure;
    error->systemError = opened.systemError;
    return nullptr;
  }
  error->fileSize = opened.size;
  // Pages of its own, so that the system has them back when the file is
  // closed (a heap block this large stays with the heap).
  auto *reader = static_cast<DictFile *>(Mem_AllocateChunk(sizeof(DictFile)));
  if (reader == nullptr) {
    std::fclose(opened.stream);
    error->failure = DictLoadFailure::kNoMemory;
    return nullptr;
  }
  // The reader's buffer is the only buffer the stream needs.
  std::setvbuf(opened.stream, nullptr, _IONBF, 0);
  reader->stream = opened.stream;
  reader->next = reader->decrypted = reader->filled = 0;
  reader->streamEnded = false;
  reader->readError = 0;
  DictFile_SetProgress(reader, nullptr, nullptr);
  DictFile_SetPlaintext(reader, nullptr, nullptr);
  reader->unread = opened.size;
  reader->base = 0;
  return reader;
}

void DictFile_DecryptBlock(DictFile *reader) {
  unsigned char *block = reader->buffer + reader->decrypted;
  const int err = cbc_decrypt(block, block, kBlockSize, &cbcState);
  if (err != CRYPT_OK) std::fprintf(stderr, "cbc_decrypt error %s\n", error_to_string(err));
  reader->decrypted += kBlockSize;
}

std::uint32_t DictFile_Read(void *destination, std::uint32_t size, std::uint32_t count,
                            DictFile *reader) {
  const std::uint32_t wanted = size * count;
  if (wanted == 0) return 0;
  auto *out = static_cast<unsigned char *>(destination);
  std::uint32_t need = wanted;
  for (;;) {
    // Decrypt the blocks that hold the bytes asked for, as far as the
    // buffer holds them, then copy once.
    std::uint32_t ready = reader->decrypted - reader->next;
    while (ready < need && reader->filled - reader->decrypted >= kBlockSize) {
      DictFile_DecryptBlock(reader);
      ready += kBlockSize;
    }
    if (ready >= need) {
      std::memcpy(out, reader->buffer + reader->next, need);
      reader->next += need;
      return count;
    }
    std::memcpy(out, reader->buffer + reader->next, ready);
    reader->next = reader->decrypted;
    out += ready;
    need -= ready;
    if (!Refill(reader)) return 0;
  }
}

int DictFile_Close(DictFile *reader) {
  const int result = std::fclose(reader->stream);
  Mem_FreeChunk(reader, sizeof(DictFile));
  return result;
}


}  // namespace kivdict
