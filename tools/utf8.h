// Strict UTF-8 for what the user types and for what the source format holds:
// the shortest form of every code point from U+0000 to U+10FFFF, surrogates
// excluded (the library's own decoder is more lenient; the tool tells the
// user about anything the standard does not allow instead of guessing).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivdict::tool {

struct Utf8DecodeResult {
  bool ok = false;
  std::u32string codePoints;  // up to the first malformed sequence
  std::size_t errorOffset = 0;  // byte offset of the malformed sequence
};

Utf8DecodeResult Utf8_Decode(std::string_view text);
// The length (1 to 4) of the well-formed sequence that starts at text[at]
// (at < text.size()), with its value in *codePoint when that is not null; 0
// when the bytes there are not one.
std::size_t Utf8_SequenceLength(std::string_view text, std::size_t at,
                                char32_t *codePoint = nullptr);
// The offset of the first byte that is not part of a valid sequence, or
// npos when text is valid UTF-8 throughout.
std::size_t Utf8_FirstBadByte(std::string_view text);
bool Utf8_IsValid(std::string_view text);
// No byte of text is beyond ASCII (checked eight bytes at a time).
bool Utf8_IsAscii(std::string_view text);
// "U+00E4", "U+1F600"
std::string Utf8_CodePointName(char32_t codePoint);
// The UTF-8 bytes of one code point.
std::string Utf8_Encode(char32_t codePoint);

// text with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD.
std::string Utf8_Replace(const std::string &text);

// A text for a message or a table: bytes that are not UTF-8 and control
// characters are shown as \xNN, so that whatever a text holds prints safely.
std::string Utf8_Printable(const std::string &text);
// "\"text\"" with text printable, for naming a file, a word or a field in a
// message.
std::string Quote(const std::string &text);

}  // namespace kivdict::tool
