// The dictionary file format, described once: the container's cipher
// parameters, the header's fixed fields, the order of an entry's fields, and
// the little-endian encoding of every number and length. The loader, the
// writer and strict parser, the tool and the tests' builders all take the
// format from here.
//
// A file is the AES-128-CBC encryption (zero IV) of a plaintext padded with
// zero bytes to whole 16-byte blocks. In the plaintext every number and
// length is 32-bit little-endian, least-significant byte first, and a text is
// a length L followed by L bytes whose last is the text's zero byte (L = 0:
// the text is absent). Plaintext layout:
//   header   magic "Ddbd" and a zero byte, 18 reserved bytes, the version;
//            version 2 adds the resource number, name (text), description
//            (text)
//   record   headword length L, L headword bytes; unless the record is empty
//            (L = 0 or a zero first byte) the entry count E and E entries
//   entry    text-area size T, then the fields of KIVDICT_DICT_ENTRY_FIELDS
//   end      zero bytes up to the end of the last block (empty records)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kivdict::format {

// The cipher: AES with a 16-byte key (the build's key) and a zero IV.
inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kKeySize = 16;
inline constexpr unsigned char kZeroIv[kBlockSize] = {};

inline constexpr std::size_t kMagicSize = 5;
inline constexpr unsigned char kMagic[kMagicSize] = {'D', 'd', 'b', 'd', '\0'};
inline constexpr std::size_t kReservedSize = 18;
inline constexpr std::uint32_t kVersion1 = 1;
inline constexpr std::uint32_t kVersion2 = 2;
// Magic, reserved bytes and version: all of a version-1 header.
inline constexpr std::size_t kHeaderV1Size = kMagicSize + kReservedSize + 4;

// An entry's fields after its text-area size, in file order, which is also
// the slot order of StemSourceEntry: NUMBER(name) for a 32-bit number,
// TEXT(name) for a text.
#define KIVDICT_DICT_ENTRY_FIELDS(NUMBER, TEXT)                                           \
  NUMBER(num0) TEXT(text1) NUMBER(num2) TEXT(text3) TEXT(text4) TEXT(text5) TEXT(text6) \
  TEXT(text7) TEXT(text8) NUMBER(num9) TEXT(text10) NUMBER(num11) NUMBER(num12)        \
  NUMBER(num13) TEXT(text14)

inline constexpr std::size_t kEntryFieldCount = 15;
inline constexpr std::size_t kEntryTextCount = 9;
// The smallest entry: T, six numbers and nine lengths of 0.
inline constexpr std::size_t kMinEntrySize = 4 * (1 + kEntryFieldCount);

// One entry field of a struct that holds an entry: its name and a member
// pointer to either its number or its text (the other one is null).
template <typename Entry, typename Number, typename Text>
struct EntryField {
  const char *name;
  Number Entry::*number;
  Text Entry::*text;
};

// The fields of Entry (which has a member of each name above) in file order.
template <typename Entry, typename Number, typename Text>
constexpr std::array<EntryField<Entry, Number, Text>, kEntryFieldCount> EntryFields() {
#define KIVDICT_FORMAT_NUMBER(name) {#name, &Entry::name, nullptr},
#define KIVDICT_FORMAT_TEXT(name) {#name, nullptr, &Entry::name},
  return {{KIVDICT_DICT_ENTRY_FIELDS(KIVDICT_FORMAT_NUMBER, KIVDICT_FORMAT_TEXT)}};
#undef KIVDICT_FORMAT_NUMBER
#undef KIVDICT_FORMAT_TEXT
}

// The stored length of a text of `size` bytes: its bytes and the zero byte.
constexpr std::uint32_t StoredTextLength(std::size_t size) {
  return static_cast<std::uint32_t>(size + 1);
}

constexpr std::uint32_t GetU32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void PutU32(unsigned char *p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

// Appends value to any byte container of char (std::string, std::vector<char>).
template <typename Bytes>
void AppendU32(Bytes &out, std::uint32_t value) {
  unsigned char bytes[4];
  PutU32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The size of a plaintext of `size` bytes padded to whole blocks.
constexpr std::size_t PaddedSize(std::size_t size) {
  return (size + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace kivdict::format
