// Text in the host code page and its conversions to and from UTF-8.
//
// Host code page text is a NUL-terminated 8-bit string: 0x01 to 0x7F are
// ASCII, 0x80 to 0xFF follow IBM code page 858 except 0xBB = U+0153 and
// 0xBC = U+0152 (tables in host_code_page.h). A character the code page lacks
// becomes "?". The operations keep no state and print nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivdict {

// The code point of a byte (0 to 0xFF).
std::uint32_t HostCodePage_CodePoint(unsigned char byte);
// The byte for a code point, or '?' when the code page lacks it.
unsigned char HostCodePage_Byte(std::uint32_t codePoint);

// The UTF-8 form of text in a new heap block (release with free or Mem_Free).
// Null only when memory runs out. REQUIRES: text is not null.
char *DictText_ToUtf8(const char *text);

// Converts UTF-8 to the host code page in place; the text never grows.
// Sequences of one to six bytes (RFC 2279) are decoded; overlong forms,
// surrogates and values above U+10FFFF are accepted and mapped like any other
// code point (an overlong zero ends the text there). Returns 1 when the whole
// text was converted. Returns 0, and writes no terminator, on a continuation
// byte in lead position, a text ending inside a sequence or a lead followed
// by a byte that is not a continuation: the first k bytes then hold the k
// characters converted before that sequence and every byte from k on,
// through the old terminator, is unchanged. REQUIRES: text is not null.
std::int32_t DictText_FromUtf8(char *text);

// Copies length bytes from source to out and converts the copy in place:
// out ends as std::memcpy(out, source, length) followed by
// DictText_FromUtf8(out) leaves it, byte for byte, but a leading run of ASCII
// is checked and copied a word at a time, and a text that is ASCII up to a
// zero last byte is only copied. REQUIRES: length is not 0; the copied bytes
// hold a zero byte or out[length] is one; source and out do not overlap.
void DictText_CopyFromUtf8(char *out, const char *source, std::size_t length);

// Replaces every apostrophe, bar, apostrophe by apostrophe, bar, bar,
// apostrophe, in place. Returns 1 when the result with its terminator fits in
// capacity bytes; otherwise, or when the work buffer cannot be allocated,
// returns 0 and leaves the text unchanged. REQUIRES: text is not null.
std::int32_t DictText_EscapeBarQuotes(char *text, std::uint32_t capacity);

// DictText_EscapeBarQuotes with its work buffer on the stack, for a buffer of
// up to kSmallEscapeCapacity bytes (a larger one goes to
// DictText_EscapeBarQuotes): the same result, and memory never runs out.
inline constexpr std::uint32_t kSmallEscapeCapacity = 256;
std::int32_t DictText_EscapeBarQuotesSmall(char *text, std::uint32_t capacity);

}  // namespace kivdict
