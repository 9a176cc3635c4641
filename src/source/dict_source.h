// The writer's side of the dictionary file format, and a strict reader of a
// whole decrypted file, for the tool, the tests, the benchmarks and the
// fuzzers; the shared library holds none of it. A DictSource is the content
// of one file with its texts as stored bytes (UTF-8, without their
// terminating zero); DictSource_Serialize makes its plaintext,
// DictSource_Encrypt the file bytes under the configured key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictfile/dict_format.h"

namespace kivdict {

struct DictSourceEntry {
  std::uint32_t num0 = 0;
  std::uint32_t num2 = 0;
  std::uint32_t num9 = 0;
  std::uint32_t num11 = 0;
  std::uint32_t num12 = 0;
  std::uint32_t num13 = 0;
  // Absent texts are stored with length 0; a present text with its bytes and
  // a terminating zero (so "" is stored with length 1).
  std::optional<std::string> text1, text3, text4, text5, text6, text7, text8, text10, text14;
  // The stored text-area size T; unset means the sum of the stored lengths.
  std::optional<std::uint32_t> textAreaSize;
};

struct DictSourceRecord {
  std::string headword;         // stored bytes without the terminator
  bool storeTerminator = true;  // false: L counts the bytes alone
  std::vector<DictSourceEntry> entries;
};

struct DictSourceHeader {
  std::uint32_t version = 1;  // 1, or 2 with the resource fields
  std::uint32_t number = 0;
  std::optional<std::string> name;
  std::optional<std::string> description;
  // exactly kMagicSize bytes are written
  std::string magic = std::string(reinterpret_cast<const char *>(format::kMagic),
                                  format::kMagicSize);
  std::array<std::uint8_t, format::kReservedSize> reserved{};
};

struct DictSource {
  DictSourceHeader header;
  std::vector<DictSourceRecord> records;
};

// The fields of an entry in file order, with their names.
inline constexpr auto kDictSourceEntryFields =
    format::EntryFields<DictSourceEntry, std::uint32_t, std::optional<std::string>>();

// The stored length of a text: 0 when absent, else its bytes and the zero.
inline std::uint32_t DictSource_StoredLength(const std::optional<std::string> &text) {
  return text ? format::StoredTextLength(text->size()) : 0;
}
// The sum of the stored lengths of an entry's texts (64 bits, so that it
// cannot wrap).
std::uint64_t DictSource_TextsSize(const DictSourceEntry &entry);

// The plaintext of a file, padded with zero bytes to a whole number of
// 16-byte blocks. The magic, reserved bytes and version are written as given;
// the resource fields only for version 2. A record whose stored headword is
// empty or starts with a zero byte is written as its length and bytes alone
// (the format has no entries for it).
std::string DictSource_Serialize(const DictSource &source);
// The same piece by piece, for a writer that does not hold the whole
// source: the header, then each record, appended to out; then the padding
// (out.resize(format::PaddedSize(out.size()), '\0')).
void DictSource_AppendHeader(std::string &out, const DictSourceHeader &header);
void DictSource_AppendRecord(std::string &out, const DictSourceRecord &record);

// AES-128-CBC encryption under the configured key with a zero IV; a last
// incomplete block is padded with zero bytes first. Empty when the cipher
// cannot be set up.
std::string DictSource_Encrypt(std::string_view plaintext);
// Decryption of whole file bytes; nullopt when the size is not a multiple of 16.
std::optional<std::string> DictSource_Decrypt(std::string_view ciphertext);
// The same in place, for files too large to hold twice: false, and bytes
// unchanged, when they are not whole blocks or the cipher cannot be set up.
bool DictSource_DecryptInPlace(std::string &bytes);
// plaintext padded with zero bytes to whole blocks and encrypted in place;
// false when the cipher cannot be set up.
bool DictSource_EncryptInPlace(std::string &plaintext);

// The same for a plaintext held in pieces (a writer that never holds it in
// one block): pieces, in order, are the plaintext, each a whole number of
// 16-byte blocks; encrypted in place as one run of CBC. encrypted, when
// given, hears the number of each piece as soon as it is encrypted (for a
// writer that writes it while the next one is encrypted).
bool DictSource_EncryptPiecesInPlace(const std::vector<std::span<char>> &pieces,
                                     const std::function<void(std::size_t piece)> &encrypted = {});

// Writes bytes to path as they are; false (with errno set) when that fails.
bool DictSource_WriteBytes(const std::string &path, std::string_view bytes);
// Serialize, encrypt and write.
bool DictSource_WriteFile(const std::string &path, const DictSource &source);
// Encrypt (padding with zero bytes to whole blocks first) and write.
bool DictSource_WritePlaintext(const std::string &path, std::string_view plaintext);

// The key's fingerprint: 8 hex digits, the first 4 bytes of the first block
// that every file written from a DictSource with the standard magic and
// reserved bytes starts with (that header block encrypted with the key). It
// tells keys apart without showing anything the files do not show already,
// and a file made that way carries it in its first 4 bytes. Empty when the
// cipher cannot be set up.
std::string DictSource_KeyFingerprint();
// The first 4 bytes of file bytes as 8 hex digits: the fingerprint of the key
// a file was written with, when it was written with the standard header.
// Empty when there are fewer than 16 bytes.
std::string DictSource_FileFingerprint(std::string_view fileBytes);

// The checksum that pack keeps in the last 7 reserved bytes of a header (a
// tag and a CRC-32 of the whole plaintext), which the loader never reads.
// DictSource_Seal writes it into a plaintext whose bytes there are zero;
// false, and nothing changed, when they are not or the plaintext is shorter
// than a version-1 header.
bool DictSource_Seal(std::string &plaintext);
// The same for a plaintext held in pieces, in order; the first holds the
// header's bytes (at least those of a version-1 header).
bool DictSource_SealPieces(const std::vector<std::span<char>> &pieces);
// The same checksum taken as the plaintext grows, for a writer that sums its
// pieces while it still writes the next ones: Add the plaintext's bytes in
// order (the seal's bytes among them still zero), then Seal the first piece,
// with the result DictSource_SealPieces gives for the same pieces.
class DictSourceSealer {
 public:
  void Add(std::string_view bytes);
  bool Seal(std::span<char> first) const;

 private:
  std::uint32_t crc_ = 0xFFFFFFFFu;
};
enum class DictSourceSeal {
  kNone,    // no checksum: written by another writer or an older kivdict
  kIntact,  // the plaintext is the one that was sealed
  kBroken,  // bytes changed after the plaintext was sealed
};
DictSourceSeal DictSource_CheckSeal(std::string_view plaintext);
// The same check for a plaintext that comes piece by piece: Add each piece
// in order, then Result.
class DictSourceSealCheck {
 public:
  void Add(std::string_view bytes);
  DictSourceSeal Result() const;

 private:
  std::uint32_t crc_ = 0xFFFFFFFFu;
  std::uint64_t size_ = 0;
  unsigned char seal_[7] = {};
};
// True when a header's reserved bytes are zero but for a checksum's tag and
// value: what pack writes.
bool DictSource_IsSealReserved(const std::array<std::uint8_t, format::kReservedSize> &reserved);

struct DictSourceParseResult {
  bool ok = false;
  DictSource source;
  std::string error;            // what is wrong, for a person, without its place
  std::size_t errorOffset = 0;  // plaintext offset where it went wrong
  // Where the fault stands: the record's number (1 for the first record that
  // carries a headword, as source.records counts them; 0 in the header), the
  // entry's number within it (0 when none), the field ("text4", "headword",
  // "name", ...; empty when the fault is not in one field) and the record's
  // stored headword when it was read.
  std::size_t errorRecord = 0;
  std::size_t errorEntry = 0;
  std::string errorField;
  std::string errorHeadword;
  // For a text that breaks the caller's rule: its stored bytes.
  std::optional<std::string> errorText;
};

// A rule that every stored text (headwords and the header's texts included)
// must keep beyond the format's own, such as "valid UTF-8": firstBadByte
// gives the offset of the first byte that breaks it, or npos; broken says
// what such a text is ("is not valid UTF-8").
struct DictSourceTextRule {
  std::size_t (*firstBadByte)(std::string_view text);
  const char *broken;
};

// Reads a plaintext strictly: the header, then records up to the end, with
// zero bytes after the last record accepted. Texts stay as stored (no
// conversion); a stored terminator is removed from each text. Every length is
// checked against the bytes left before it is used; texts must end with their
// only zero byte, an entry's texts must fit its text-area size, and with a
// rule every text must keep it. Empty records carry nothing and are left out.
// On the first fault, ok is false and the error fields say what and where;
// source holds what was read before it.
DictSourceParseResult DictSource_Parse(std::string_view plaintext,
                                       const DictSourceTextRule *rule = nullptr);

// Hears each record that the strict reading took whole, in file order, with
// its number (1 for the first, as DictSource_Parse's records count them).
// The record is the reader's own and is overwritten by the next one.
using DictSourceRecordVisitor =
    std::function<void(const DictSourceRecord &record, std::size_t number)>;
// The same reading, record by record, for files too large to hold as a
// DictSource: result.source gets the header only, visit every record.
// header, when given, hears the header once it is read, before any record.
DictSourceParseResult DictSource_ParseEach(
    std::string_view plaintext, const DictSourceTextRule *rule,
    const DictSourceRecordVisitor &visit,
    const std::function<void(const DictSourceHeader &)> &header = {});

}  // namespace kivdict
