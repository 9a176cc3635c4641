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

// x86 processors with PCLMULQDQ take the checksum sixteen bytes at a time;
// the tables serve every other processor and the bytes left over.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KIVDICT_SEAL_CLMUL 1
#include <immintrin.h>
#else
#define KIVDICT_SEAL_CLMUL 0
#endif

namespace kivdict {
namespace {

constexpr std::size_t kSealOffset = 16;
constexpr unsigned char kSealTag[3] = {'K', 'D', 1};
constexpr std::size_t kSealSize = sizeof kSealTag + 4;
static_assert(kSealOffset + kSealSize == format::kMagicSize + format::kReservedSize);

// Eight tables, for eight bytes a step ("slicing by 8"): table[k][b] is the
// CRC of byte b followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

#if KIVDICT_SEAL_CLMUL
// Sixteen bytes a step by carry-less multiplication: four 128-bit lanes
// folded forward 512 bits at a time, then into one lane, then reduced to
// 32 bits (Barrett). The constants are powers of x modulo the polynomial,
// bit-reflected as the CRC is: x^(512+32) and x^(512-32) for the four-lane
// fold, x^(128+32) and x^(128-32) for one lane, x^64 for 64 to 32 bits, and
// the polynomial with its Barrett quotient x^64 / P.
#define KIVDICT_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

KIVDICT_CLMUL_TARGET inline __m128i ClmulLoad(const unsigned char *at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// lane carried forward by the distance that the constants k stand for
// (its low half times k's low, its high half times k's high), plus next.
KIVDICT_CLMUL_TARGET inline __m128i ClmulFold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
      next);
}

// REQUIRES: size >= 64 and a multiple of 16.
KIVDICT_CLMUL_TARGET std::uint32_t CrcUpdateClmul(std::uint32_t crc, const unsigned char *p,
                                                  std::size_t size) {
  const __m128i fold4 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i fold1 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x163CD6124);
  const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x0 = _mm_xor_si128(ClmulLoad(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = ClmulLoad(p + 16), x2 = ClmulLoad(p + 32), x3 = ClmulLoad(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x0 = ClmulFold(x0, fold4, ClmulLoad(p));
    x1 = ClmulFold(x1, fold4, ClmulLoad(p + 16));
    x2 = ClmulFold(x2, fold4, ClmulLoad(p + 32));
    x3 = ClmulFold(x3, fold4, ClmulLoad(p + 48));
  }
  x1 = ClmulFold(x0, fold1, x1);
  x2 = ClmulFold(x1, fold1, x2);
  x3 = ClmulFold(x2, fold1, x3);
  for (; size >= 16; p += 16, size -= 16) x3 = ClmulFold(x3, fold1, ClmulLoad(p));
  // 128 bits to 64, then to 32 plus the 64 bits of the quotient's work.
  __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x3, fold1, 0x10), _mm_srli_si128(x3, 8));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), fold64, 0x00),
                    _mm_srli_si128(x, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

// Whether this processor has the carry-less multiplication, asked once.
bool HasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") != 0;
  return has;
}
#endif

std::uint32_t CrcUpdate(std::uint32_t crc, std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  std::size_t size = bytes.size();
  const auto &t = kCrcTables;
#if KIVDICT_SEAL_CLMUL
  if (size >= 64 && HasClmul()) {
    const std::size_t whole = size & ~std::size_t{15};
    crc = CrcUpdateClmul(crc, p, whole);
    p += whole;
    size -= whole;
  }
#endif
  for (; size >= 8; p += 8, size -= 8) {
    const std::uint32_t low = crc ^ format::GetU32(p);
    const std::uint32_t high = format::GetU32(p + 4);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^
          t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
  }
  for (; size > 0; ++p, --size) crc = t[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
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
  return DictSource_SealPieces({std::span<char>(plaintext.data(), plaintext.size())});
}

bool DictSource_SealPieces(const std::vector<std::span<char>> &pieces) {
  if (pieces.empty()) return false;
  DictSourceSealer sealer;
  for (const std::span<char> &piece : pieces) sealer.Add({piece.data(), piece.size()});
  return sealer.Seal(pieces.front());
}

void DictSourceSealer::Add(std::string_view bytes) { crc_ = CrcUpdate(crc_, bytes); }

bool DictSourceSealer::Seal(std::span<char> first) const {
  if (first.size() < kSealOffset + kSealSize) return false;
  const std::string_view head(first.data(), first.size());
  if (head.find_first_not_of('\0', kSealOffset) < kSealOffset + kSealSize) return false;
  // The seal's bytes are zero: the checksum ran over them as they are.
  const std::uint32_t crc = crc_ ^ 0xFFFFFFFFu;
  std::memcpy(first.data() + kSealOffset, kSealTag, sizeof kSealTag);
  unsigned char value[4];
  format::PutU32(value, crc);
  std::memcpy(first.data() + kSealOffset + sizeof kSealTag, value, sizeof value);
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
      const std::size_t take =
          std::min<std::size_t>(bytes.size(), kSealOffset - static_cast<std::size_t>(size_));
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
