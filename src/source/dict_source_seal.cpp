// The checksum that pack keeps in a file's header. The format leaves 18
// header bytes reserved, which the loader reads and never interprets; the
// last 7 of them (plaintext bytes 16 to 22, in the second block, so that the
// first block and with it the key's fingerprint stay as they are) hold a tag
// and the CRC-32 (IEEE 802.3, as zip and PNG use it) of the whole plaintext
// with those 7 bytes taken as zero. A single flipped bit of a file garbles a
// whole 16-byte block of its plaintext, which may still read as well-formed
// text; the checksum tells such a file from the one that was written.
#include <algorithm>
#include <array>
#include <cstring>

#include "source/dict_source.h"

namespace kivdict {
namespace {

constexpr std::size_t kSealOffset = 16;
constexpr unsigned char kSealTag[3] = {'K', 'D', 1};
constexpr std::size_t kSealSize = sizeof kSealTag + 4;
static_assert(kSealOffset + kSealSize == format::kMagicSize + format::kReservedSize);

// Eight tables, for eight bytes a step: table k gives the CRC of a byte
// followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      tables[k][i] = tables[0][tables[k - 1][i] & 0xFFu] ^ (tables[k - 1][i] >> 8);
    }
  }
  return tables;
}
constexpr CrcTables kCrc = MakeCrcTables();

std::uint32_t CrcUpdate(std::uint32_t crc, std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = crc ^ (static_cast<std::uint32_t>(p[0]) |
                                     static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
    crc = kCrc[7][low & 0xFFu] ^ kCrc[6][(low >> 8) & 0xFFu] ^ kCrc[5][(low >> 16) & 0xFFu] ^
          kCrc[4][low >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = kCrc[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// The checksum of plaintext with the seal's bytes taken as zero.
std::uint32_t SealChecksum(std::string_view plaintext) {
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = CrcUpdate(crc, plaintext.substr(0, kSealOffset));
  crc = CrcUpdate(crc, std::string_view("\0\0\0\0\0\0\0", kSealSize));
  crc = CrcUpdate(crc, plaintext.substr(kSealOffset + kSealSize));
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool DictSource_Seal(std::string &plaintext) {
  if (plaintext.size() < kSealOffset + kSealSize) return false;
  if (plaintext.find_first_not_of('\0', kSealOffset) < kSealOffset + kSealSize) return false;
  const std::uint32_t crc = SealChecksum(plaintext);
  plaintext.replace(kSealOffset, sizeof kSealTag, reinterpret_cast<const char *>(kSealTag),
                    sizeof kSealTag);
  unsigned char value[4];
  format::PutU32(value, crc);
  plaintext.replace(kSealOffset + sizeof kSealTag, 4, reinterpret_cast<const char *>(value), 4);
  return true;
}

DictSourceSeal DictSource_CheckSeal(std::string_view plaintext) {
  if (plaintext.size() < kSealOffset + kSealSize ||
      plaintext.compare(kSealOffset, sizeof kSealTag, reinterpret_cast<const char *>(kSealTag),
                        sizeof kSealTag) != 0) {
    return DictSourceSeal::kNone;
  }
  const auto *stored =
      reinterpret_cast<const unsigned char *>(plaintext.data() + kSealOffset + sizeof kSealTag);
  return format::GetU32(stored) == SealChecksum(plaintext) ? DictSourceSeal::kIntact
                                                           : DictSourceSeal::kBroken;
}

void DictSourceSealCheck::Add(std::string_view bytes) {
  // The seal's bytes count as zero; they are kept to be compared.
  while (!bytes.empty() && size_ < kSealOffset + kSealSize) {
    if (size_ < kSealOffset) {
      const std::size_t take = std::min<std::size_t>(bytes.size(), kSealOffset - size_);
      crc_ = CrcUpdate(crc_, bytes.substr(0, take));
      bytes.remove_prefix(take);
      size_ += take;
      continue;
    }
    seal_[size_ - kSealOffset] = static_cast<unsigned char>(bytes[0]);
    crc_ = CrcUpdate(crc_, std::string_view("\0", 1));
    bytes.remove_prefix(1);
    ++size_;
  }
  crc_ = CrcUpdate(crc_, bytes);
  size_ += bytes.size();
}

DictSourceSeal DictSourceSealCheck::Result() const {
  if (size_ < kSealOffset + kSealSize || std::memcmp(seal_, kSealTag, sizeof kSealTag) != 0) {
    return DictSourceSeal::kNone;
  }
  return format::GetU32(seal_ + sizeof kSealTag) == (crc_ ^ 0xFFFFFFFFu)
             ? DictSourceSeal::kIntact
             : DictSourceSeal::kBroken;
}

bool DictSource_IsSealReserved(const std::array<std::uint8_t, format::kReservedSize> &reserved) {
  constexpr std::size_t first = kSealOffset - format::kMagicSize;
  for (std::size_t i = 0; i < first; ++i) {
    if (reserved[i] != 0) return false;
  }
  for (std::size_t i = 0; i < sizeof kSealTag; ++i) {
    if (reserved[first + i] != kSealTag[i]) return false;
  }
  return true;
}

}  // namespace kivdict
