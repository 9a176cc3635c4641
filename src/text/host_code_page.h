// The host code page as three constant tables.
//
// Bytes 0x01 to 0x7F are ASCII. Bytes 0x80 to 0xFF follow IBM code page 858
// (850 with U+20AC at 0xD5), except 0xBB = U+0153 and 0xBC = U+0152, where
// 858 has two box-drawing characters. HostCodePage_ToUnicode is the list
// that kivdict_codepage.h gives hosts (KIVDICT_HOST_CODE_POINTS), written
// out there alone; the two inverse tables are derived from it when the
// library is compiled, and the static assertions below check every property
// the conversions rely on, so a wrong entry cannot build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kivdict/kivdict_codepage.h"

namespace kivdict {

struct CodePointByte {
  std::uint32_t codePoint;
  std::uint32_t byte;  // low 8 bits hold the byte value, 0x80 to 0xFF
};

// Entry i is the code point of byte 0x80 + i: the list of the hosts' header,
// so that the library and its hosts convert by the same table.
inline constexpr std::array<std::uint32_t, 128> HostCodePage_ToUnicode = {
    KIVDICT_HOST_CODE_POINTS};

namespace host_code_page_detail {

constexpr bool IsLatin1Upper(std::uint32_t codePoint) {
  return codePoint >= 0xA0 && codePoint <= 0xFF;
}

// Entry i: the byte of U+00A0 + i; 0 marks a code point without a byte, which
// the assertions below rule out.
constexpr std::array<unsigned char, 96> DeriveFromLatin1() {
  std::array<unsigned char, 96> table{};
  for (std::size_t i = 0; i < HostCodePage_ToUnicode.size(); ++i) {
    const std::uint32_t codePoint = HostCodePage_ToUnicode[i];
    if (IsLatin1Upper(codePoint)) table[codePoint - 0xA0] = static_cast<unsigned char>(0x80 + i);
  }
  return table;
}

constexpr std::size_t CountOthers() {
  std::size_t count = 0;
  for (std::uint32_t codePoint : HostCodePage_ToUnicode) {
    if (!IsLatin1Upper(codePoint)) ++count;
  }
  return count;
}

// The bytes whose code point lies outside U+00A0 to U+00FF, sorted by code
// point (insertion sort; 32 pairs, compile time only).
template <std::size_t N>
constexpr std::array<CodePointByte, N> DeriveFromUnicode() {
  std::array<CodePointByte, N> table{};
  std::size_t used = 0;
  for (std::size_t i = 0; i < HostCodePage_ToUnicode.size(); ++i) {
    const std::uint32_t codePoint = HostCodePage_ToUnicode[i];
    if (IsLatin1Upper(codePoint)) continue;
    std::size_t at = used++;
    while (at > 0 && table[at - 1].codePoint > codePoint) {
      table[at] = table[at - 1];
      --at;
    }
    table[at] = CodePointByte{codePoint, static_cast<std::uint32_t>(0x80 + i)};
  }
  return table;
}

}  // namespace host_code_page_detail

// Entry i is the byte whose code point is U+00A0 + i.
inline constexpr std::array<unsigned char, 96> HostCodePage_FromLatin1 =
    host_code_page_detail::DeriveFromLatin1();

// One pair for each byte whose code point lies outside U+00A0 to U+00FF, in
// strictly ascending order of code point, for a binary search.
inline constexpr std::array<CodePointByte, 32> HostCodePage_FromUnicode =
    host_code_page_detail::DeriveFromUnicode<32>();

namespace host_code_page_detail {

constexpr bool AllDistinctAndAboveAscii() {
  for (std::size_t i = 0; i < HostCodePage_ToUnicode.size(); ++i) {
    const std::uint32_t codePoint = HostCodePage_ToUnicode[i];
    if (codePoint < 0xA0) return false;  // no ASCII, no C1 control
    for (std::size_t j = 0; j < i; ++j) {
      if (HostCodePage_ToUnicode[j] == codePoint) return false;
    }
  }
  return true;
}

constexpr bool FromLatin1IsInverse() {
  for (std::size_t i = 0; i < HostCodePage_FromLatin1.size(); ++i) {
    const unsigned char byte = HostCodePage_FromLatin1[i];
    if (byte < 0x80 || HostCodePage_ToUnicode[byte - 0x80] != 0xA0 + i) return false;
  }
  return true;
}

constexpr bool FromUnicodeIsInverseAndAscending() {
  for (std::size_t i = 0; i < HostCodePage_FromUnicode.size(); ++i) {
    const CodePointByte pair = HostCodePage_FromUnicode[i];
    if (pair.byte < 0x80 || pair.byte > 0xFF) return false;
    if (HostCodePage_ToUnicode[pair.byte - 0x80] != pair.codePoint) return false;
    if (i > 0 && HostCodePage_FromUnicode[i - 1].codePoint >= pair.codePoint) return false;
  }
  return true;
}

static_assert(AllDistinctAndAboveAscii(), "128 distinct code points, none below U+00A0");
static_assert(CountOthers() == HostCodePage_FromUnicode.size(),
              "exactly 32 bytes lie outside U+00A0..U+00FF, so all 96 of those have a byte");
static_assert(FromLatin1IsInverse(), "HostCodePage_FromLatin1 inverts HostCodePage_ToUnicode");
static_assert(FromUnicodeIsInverseAndAscending(),
              "HostCodePage_FromUnicode inverts HostCodePage_ToUnicode and ascends strictly");
static_assert(HostCodePage_FromUnicode.front().codePoint == 0x0152 &&
              HostCodePage_FromUnicode.front().byte == 0xBC);
static_assert(HostCodePage_FromUnicode.back().codePoint == 0x25A0 &&
              HostCodePage_FromUnicode.back().byte == 0xFE);
// Every code point is at most U+FFFF, so UTF-8 needs at most three bytes.
static_assert(HostCodePage_FromUnicode.back().codePoint <= 0xFFFF);

}  // namespace host_code_page_detail

// Compares the sought code point (first argument) with the first field of a
// CodePointByte (second argument): -1, 0 or +1. Fits bsearch.
int CodePointByte_Compare(const void *sought, const void *pair);

}  // namespace kivdict
