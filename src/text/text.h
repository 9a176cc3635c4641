// The host code page (IBM 858 with 0xBB = U+0153 and 0xBC = U+0152) and the
// text conversions between it and UTF-8. No state; constant tables only.
#pragma once

#include <cstdint>

namespace kivdict {

struct CodePointByte {
  std::uint32_t codePoint;
  std::uint32_t byte;  // low 8 bits hold the byte value
};

// Compares the sought code point (first argument) with the first field of a
// CodePointByte (second argument); fits bsearch.
int CodePointByte_Compare(const void *sought, const void *pair);

std::uint32_t HostCodePage_CodePoint(unsigned char byte);
// The byte for a code point, or '?' when the code page lacks it.
unsigned char HostCodePage_Byte(std::uint32_t codePoint);

// A new UTF-8 heap text (release with free); null only when memory runs out.
char *DictText_ToUtf8(const char *text);
// In place; 1 when the whole text converted, 0 on a malformed sequence.
std::int32_t DictText_FromUtf8(char *text);
// In place within capacity bytes; 1 when escaped, 0 when it would not fit
// (the text is then unchanged).
std::int32_t DictText_EscapeBarQuotes(char *text, std::uint32_t capacity);

}  // namespace kivdict
