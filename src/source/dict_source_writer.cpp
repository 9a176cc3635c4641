// The writer of dictionary files, the inverse of the loader: a DictSource
// becomes the plaintext of a version-1 or version-2 file (numbers and lengths
// 32-bit little-endian, texts with their terminating zero counted), padded
// with zero bytes to whole blocks and encrypted with AES-128-CBC under the
// configured key and a zero IV. The header's magic, version and reserved
// bytes and an entry's text-area size are written as the source gives them,
// so that tests can write the shapes a damaged file has.
#include <tomcrypt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "source/dict_source.h"
#include "kivdict_generated/dict_file_key.h"

namespace kivdict {
namespace {

constexpr std::size_t kBlockSize = format::kBlockSize;

void PutU32(std::string &out, std::uint32_t value) { format::AppendU32(out, value); }

void PutText(std::string &out, const std::optional<std::string> &text) {
  PutU32(out, DictSource_StoredLength(text));
  if (text) out.append(*text).push_back('\0');
}

void PutEntry(std::string &out, const DictSourceEntry &entry) {
  PutU32(out, entry.textAreaSize.value_or(static_cast<std::uint32_t>(DictSource_TextsSize(entry))));
  for (const auto &field : kDictSourceEntryFields) {
    if (field.number != nullptr) {
      PutU32(out, entry.*field.number);
    } else {
      PutText(out, entry.*field.text);
    }
  }
}

// cbc_encrypt or cbc_decrypt of size bytes (whole blocks) from input to
// output, which may be input itself; false when the cipher cannot be set up.
template <typename Step>
bool RunCbcInto(const char *input, char *output, std::size_t size, Step step) {
  if (register_cipher(&aes_desc) == -1) return false;
  symmetric_CBC cbc;
  if (cbc_start(find_cipher("aes"), format::kZeroIv, DictFileKey, sizeof DictFileKey, 0, &cbc) !=
      CRYPT_OK) {
    return false;
  }
  const int err = size == 0 ? CRYPT_OK
                            : step(reinterpret_cast<const unsigned char *>(input),
                                   reinterpret_cast<unsigned char *>(output),
                                   static_cast<unsigned long>(size), &cbc);
  cbc_done(&cbc);
  return err == CRYPT_OK;
}

template <typename Step>
std::optional<std::string> RunCbc(std::string_view input, Step step) {
  std::string output(input.size(), '\0');
  if (!RunCbcInto(input.data(), output.data(), input.size(), step)) return std::nullopt;
  return output;
}

}  // namespace

std::uint64_t DictSource_TextsSize(const DictSourceEntry &entry) {
  std::uint64_t sum = 0;
  for (const auto &field : kDictSourceEntryFields) {
    if (field.text != nullptr) sum += DictSource_StoredLength(entry.*field.text);
  }
  return sum;
}

void DictSource_AppendHeader(std::string &out, const DictSourceHeader &header) {
  std::string magic = header.magic.substr(0, format::kMagicSize);
  magic.resize(format::kMagicSize, '\0');
  out.append(magic);
  out.append(reinterpret_cast<const char *>(header.reserved.data()), header.reserved.size());
  PutU32(out, header.version);
  if (header.version == format::kVersion2) {
    PutU32(out, header.number);
    PutText(out, header.name);
    PutText(out, header.description);
  }
}

void DictSource_AppendRecord(std::string &out, const DictSourceRecord &record) {
  const std::size_t length = record.headword.size() + (record.storeTerminator ? 1 : 0);
  PutU32(out, static_cast<std::uint32_t>(length));
  out.append(record.headword);
  if (record.storeTerminator) out.push_back('\0');
  // An empty record (no bytes, or a zero first byte) is its length and
  // bytes alone: the loader reads no entry count behind it.
  if (length == 0 || (record.headword.empty() ? '\0' : record.headword[0]) == '\0') return;
  PutU32(out, static_cast<std::uint32_t>(record.entries.size()));
  for (const DictSourceEntry &entry : record.entries) PutEntry(out, entry);
}

std::string DictSource_Serialize(const DictSource &source) {
  std::string out;
  DictSource_AppendHeader(out, source.header);
  for (const DictSourceRecord &record : source.records) DictSource_AppendRecord(out, record);
  out.resize(format::PaddedSize(out.size()), '\0');
  return out;
}

std::string DictSource_Encrypt(std::string_view plaintext) {
  std::string padded(plaintext);
  padded.resize(format::PaddedSize(padded.size()), '\0');
  return RunCbc(padded, cbc_encrypt).value_or(std::string());
}

std::optional<std::string> DictSource_Decrypt(std::string_view ciphertext) {
  if (ciphertext.size() % kBlockSize != 0) return std::nullopt;
  return RunCbc(ciphertext, cbc_decrypt);
}

bool DictSource_EncryptInPlace(std::string &plaintext) {
  plaintext.resize(format::PaddedSize(plaintext.size()), '\0');
  return RunCbcInto(plaintext.data(), plaintext.data(), plaintext.size(), cbc_encrypt);
}

bool DictSource_EncryptPiecesInPlace(const std::vector<std::span<char>> &pieces,
                                     const std::function<void(std::size_t piece)> &encrypted) {
  for (const std::span<char> &piece : pieces) {
    if (piece.size() % kBlockSize != 0) return false;
  }
  if (register_cipher(&aes_desc) == -1) return false;
  symmetric_CBC cbc;
  if (cbc_start(find_cipher("aes"), format::kZeroIv, DictFileKey, sizeof DictFileKey, 0, &cbc) !=
      CRYPT_OK) {
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < pieces.size() && ok; ++i) {
    const std::span<char> &piece = pieces[i];
    auto *bytes = reinterpret_cast<unsigned char *>(piece.data());
    ok = piece.empty() ||
         cbc_encrypt(bytes, bytes, static_cast<unsigned long>(piece.size()), &cbc) == CRYPT_OK;
    if (ok && encrypted) encrypted(i);
  }
  cbc_done(&cbc);
  return ok;
}

bool DictSource_DecryptInPlace(std::string &bytes) {
  if (bytes.size() % kBlockSize != 0) return false;
  return RunCbcInto(bytes.data(), bytes.data(), bytes.size(), cbc_decrypt);
}

bool DictSource_WriteBytes(const std::string &path, std::string_view bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) errno = savedErrno;
  return written && closed;
}

bool DictSource_WriteFile(const std::string &path, const DictSource &source) {
  return DictSource_WritePlaintext(path, DictSource_Serialize(source));
}

bool DictSource_WritePlaintext(const std::string &path, std::string_view plaintext) {
  const std::string ciphertext = DictSource_Encrypt(plaintext);
  if (ciphertext.empty() && !plaintext.empty()) {
    errno = EINVAL;
    return false;
  }
  return DictSource_WriteBytes(path, ciphertext);
}

std::string DictSource_KeyFingerprint() {
  const std::string first = DictSource_Serialize(DictSource{}).substr(0, kBlockSize);
  const std::string cipher = DictSource_Encrypt(first);
  return DictSource_FileFingerprint(cipher);
}

std::string DictSource_FileFingerprint(std::string_view fileBytes) {
  if (fileBytes.size() < kBlockSize) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(fileBytes[i]);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace kivdict
