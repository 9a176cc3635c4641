// The host code page as three constant tables.
//
// Bytes 0x01 to 0x7F are ASCII. Bytes 0x80 to 0xFF follow IBM code page 858
// (850 with U+20AC at 0xD5), except 0xBB = U+0153 and 0xBC = U+0152, where
// 858 has two box-drawing characters. HostCodePage_ToUnicode is the one
// written-out table; the two inverse tables are derived from it when the
// library is compiled, and the static assertions below check every property
// the conversions rely on, so a wrong entry cannot build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kivdict {

struct CodePointByte {
  std::uint32_t codePoint;
  std::uint32_t byte;  // low 8 bits hold the byte value, 0x80 to 0xFF
};

// Entry i is the code point of byte 0x80 + i.
inline constexpr std::array<std::uint32_t, 128> HostCodePage_ToUnicode = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0; 0xBB and 0xBC are the two ligatures of this code page
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x0153, 0x0152, 0x00A2, 0x00A5, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    // 0xD0; 0xD5 is the euro sign
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    // 0xE0
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    // 0xF0
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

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
