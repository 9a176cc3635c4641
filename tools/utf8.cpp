// Strict UTF-8 decoding: a lead byte gives the length (2 to 4 bytes), every
// further byte is 10xxxxxx, and the value must need that length (no
// overlong forms), must not be a surrogate and must not pass U+10FFFF.
#include "tools/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kivdict::tool {

std::size_t Utf8_SequenceLength(std::string_view text, std::size_t at, char32_t *codePoint) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if ((byte & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (codePoint != nullptr) *codePoint = value;
  return length;
}

Utf8DecodeResult Utf8_Decode(std::string_view text) {
  Utf8DecodeResult result;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t value = 0;
    const std::size_t length = Utf8_SequenceLength(text, i, &value);
    if (length == 0) {
      result.errorOffset = i;
      return result;
    }
    result.codePoints.push_back(value);
    i += length;
  }
  result.ok = true;
  return result;
}

std::size_t Utf8_FirstBadByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII, the common case, eight bytes at a time without the decoder.
    std::uint64_t word;
    if (text.size() - i >= 8 && (std::memcpy(&word, text.data() + i, 8),
                                 (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8_SequenceLength(text, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool Utf8_IsAscii(std::string_view text) {
  const char *p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; n > 0; --n, ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

bool Utf8_IsValid(std::string_view text) {
  return Utf8_FirstBadByte(text) == std::string_view::npos;
}

std::string Utf8_CodePointName(char32_t codePoint) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(codePoint));
  return buffer;
}

std::string Utf8_Encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

namespace {

// Calls valid(begin, end) for every run of valid UTF-8 in text and bad(i)
// for every byte i that is not part of one.
template <typename Valid, typename Bad>
void ForEachRun(const std::string &text, Valid valid, Bad bad) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t stop = Utf8_FirstBadByte(std::string_view(text).substr(i));
    const std::size_t good = stop == std::string_view::npos ? text.size() - i : stop;
    valid(i, i + good);
    i += good;
    if (i < text.size()) bad(i++);
  }
}

std::string Escaped(unsigned char c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
  return buffer;
}

}  // namespace

std::string Utf8_Replace(const std::string &text) {
  std::string out;
  ForEachRun(
      text, [&](std::size_t begin, std::size_t end) { out.append(text, begin, end - begin); },
      [&](std::size_t) { out += "\xEF\xBF\xBD"; });
  return out;
}

std::string Utf8_Printable(const std::string &text) {
  std::string out;
  ForEachRun(
      text,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
          const auto c = static_cast<unsigned char>(text[k]);
          if (c < 0x20 || c == 0x7F) {
            out += Escaped(c);
          } else {
            out += text[k];
          }
        }
      },
      [&](std::size_t i) { out += Escaped(static_cast<unsigned char>(text[i])); });
  return out;
}

std::string Quote(const std::string &text) { return "\"" + Utf8_Printable(text) + "\""; }

}  // namespace kivdict::tool
