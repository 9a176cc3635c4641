// The encrypted block reader: a forward-only stream over the AES-128-CBC
// decryption of one dictionary file (LibTomCrypt, zero IV). The file is read
// in large pieces into a buffer that the reader owns; each 16-byte block of
// it is decrypted in place, once, when a read first asks for one of its
// bytes. The decryption state is one process-wide state that every
// DictFile_Open sets up afresh, so one file is read at a time. A read that
// fails says only that the bytes are not there; the reader remembers
// whether the stream ended or a read of it failed, and with which error. A
// caller can be told each time the stream is read, to show how far the
// reading of a file has got.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dictfile/dict_format.h"
#include "platform/load_failure.h"

namespace kivdict {

// File bytes the reader holds at a time: one read from the stream fills it.
inline constexpr std::uint32_t kDictFileBufferSize = 64 * 1024;

// Told before each read of the stream with the plaintext offset reached.
using DictFileProgress = void (*)(void *context, std::uint64_t position);
// Handed the plaintext that the buffer holds before the buffer is filled
// again: size bytes from plaintext offset `offset` on.
using DictFilePlaintext = void (*)(void *context, std::uint64_t offset,
                                   const unsigned char *bytes, std::uint32_t size);

struct DictFile {
  std::FILE *stream;
  // buffer[next, decrypted) is plaintext not yet handed out;
  // buffer[decrypted, filled) is file bytes not yet decrypted.
  std::uint32_t next;
  std::uint32_t decrypted;
  std::uint32_t filled;
  bool streamEnded;  // the stream gave all it will: no further read of it
  // Why it ended: 0 at the end of the file, else the errno value of the
  // read that failed.
  int readError;
  DictFileProgress progress;  // null: nobody is told
  void *progressContext;
  DictFilePlaintext plaintext;  // null: nobody is handed the plaintext
  void *plaintextContext;
  // File bytes not yet read into buffer, from the file's size at open (the
  // largest value when that is unknown). Bounds the lengths a file states.
  std::uint64_t unread;
  // The plaintext offset of buffer[0]; base + decrypted bytes of the file
  // have been decrypted so far.
  std::uint64_t base;
  alignas(16) unsigned char buffer[kDictFileBufferSize];
};

// Why DictFile_Open gave no reader: kCipher (the cipher could not be
// registered, "Error registering cipher."), kNoMemory (no memory for the
// reader), or the platform's kOpen (systemError holds errno) or kNotRegular.
struct DictFileOpenError {
  DictLoadFailure failure = DictLoadFailure::kNone;
  int systemError = 0;
  std::uint64_t fileSize = UINT64_MAX;  // the size on disk when the file opened
};

// A new reader, or null (with *error filled when it is given).
DictFile *DictFile_Open(const char *path, DictFileOpenError *error = nullptr);
// Delivers size * count bytes; count when all were delivered, else 0. A read
// that runs past the last whole block delivers the bytes up to it and
// returns 0; so does every read after it. A read error of the stream ends
// the file in the same way where it happens: the reads before it deliver
// the whole blocks read, and DictFile_ReadError tells it apart.
std::uint32_t DictFile_Read(void *destination, std::uint32_t size, std::uint32_t count,
                            DictFile *reader);
// Closes the stream and frees the reader; the result of fclose.
int DictFile_Close(DictFile *reader);
// An upper bound of the plaintext bytes that reads can still deliver: the
// decrypted bytes not handed out plus the whole blocks not yet decrypted.
inline std::uint64_t DictFile_Remaining(const DictFile *reader) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  const std::uint64_t held = reader->filled - reader->decrypted;
  const std::uint64_t pending = reader->unread > kMax - held ? kMax : reader->unread + held;
  const std::uint64_t whole = pending - pending % format::kBlockSize;
  const std::uint64_t ready = reader->decrypted - reader->next;
  return whole > kMax - ready ? kMax : whole + ready;
}
// The plaintext offset of the next byte a read delivers.
inline std::uint64_t DictFile_Position(const DictFile *reader) {
  return reader->base + reader->next;
}
// 0 while the stream has not failed (also once it has ended); else the
// errno value of the read error that ended it.
inline int DictFile_ReadError(const DictFile *reader) { return reader->readError; }
// From now on progress(context, position) is called before each read of the
// stream (one a buffer's worth), with the plaintext offset reached; a null
// progress stops it.
inline void DictFile_SetProgress(DictFile *reader, DictFileProgress progress, void *context) {
  reader->progress = progress;
  reader->progressContext = context;
}

// From now on plaintext(context, ...) is handed every decrypted byte once, in
// order, a buffer's worth at a time, before the buffer is filled again; a
// read that reaches the end of the file hands over the last of them. Bytes
// decrypted after the last such read are not handed over.
inline void DictFile_SetPlaintext(DictFile *reader, DictFilePlaintext plaintext, void *context) {
  reader->plaintext = plaintext;
  reader->plaintextContext = context;
}

// Decrypts the next block in the buffer in place. REQUIRES: the buffer holds
// it whole.
void DictFile_DecryptBlock(DictFile *reader);

// Decrypts the blocks that hold the next length bytes, in order, as far as
// the buffer holds them; true when the length bytes are then ready. The
// blocks it decrypts are those a read of length bytes asks for.
inline bool DictFile_Prepare(DictFile *reader, std::uint32_t length) {
  std::uint32_t ready = reader->decrypted - reader->next;
  while (ready < length) {
    if (reader->filled - reader->decrypted < format::kBlockSize) return false;
    DictFile_DecryptBlock(reader);
    ready += format::kBlockSize;
  }
  return true;
}

// DictFile_Read(destination, 1, length, reader) == length, served from the
// buffer without a call to DictFile_Read unless the buffer must be filled
// again. REQUIRES: length is not 0.
inline bool DictFile_ReadBytes(void *destination, std::uint32_t length, DictFile *reader) {
  if (reader->decrypted - reader->next >= length || DictFile_Prepare(reader, length)) {
    std::memcpy(destination, reader->buffer + reader->next, length);
    reader->next += length;
    return true;
  }
  return DictFile_Read(destination, 1, length, reader) == length;
}

// The next length bytes where they lie in the reader's buffer, decrypted,
// or null when the buffer does not hold them all (then DictFile_Read takes
// them). They stay there until the next read; DictFile_Skip hands them out.
inline const char *DictFile_Peek(DictFile *reader, std::uint32_t length) {
  if (reader->decrypted - reader->next >= length || DictFile_Prepare(reader, length)) {
    return reinterpret_cast<const char *>(reader->buffer + reader->next);
  }
  return nullptr;
}
// REQUIRES: DictFile_Peek(reader, length) just gave the bytes.
inline void DictFile_Skip(DictFile *reader, std::uint32_t length) { reader->next += length; }

// A 32-bit little-endian number, read as DictFile_Read(.., 4, 1, ..) reads
// it, taken straight from the decrypted bytes when they are there.
inline bool DictFile_ReadU32(DictFile *reader, std::uint32_t *value) {
  if (reader->decrypted - reader->next >= 4 || DictFile_Prepare(reader, 4)) {
    *value = format::GetU32(reader->buffer + reader->next);
    reader->next += 4;
    return true;
  }
  unsigned char bytes[4];
  if (DictFile_Read(bytes, 4, 1, reader) != 1) return false;
  *value = format::GetU32(bytes);
  return true;
}

}  // namespace kivdict
