// kivdict_codepage.h, the hosts' conversions of the host code page (the
// library builds its tables from the same header's list), against the
// library's own conversions (text/): every byte, every code point, the UTF-8
// decoding rules on every short sequence of bytes that matter to them, and
// the buffer limits that only the helper has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kivdict/kivdict_codepage.h"
#include "text/text.h"

namespace kivdict {
namespace {

std::string Hex(const std::string &bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// The library's DictText_ToUtf8.
std::string LibraryToUtf8(const std::string &text) {
  char *utf8 = DictText_ToUtf8(text.c_str());
  EXPECT_NE(utf8, nullptr);
  std::string result = utf8 != nullptr ? utf8 : "";
  std::free(utf8);
  return result;
}

std::string HelperToUtf8(const std::string &text) {
  std::vector<char> out(KIVDICT_HOST_UTF8_SIZE(text.size()), '\x55');
  const std::size_t length = KivDictHost_ToUtf8(out.data(), out.size(), text.c_str());
  EXPECT_LT(length, out.size());
  EXPECT_EQ(out[length], '\0');
  return std::string(out.data(), length);
}

// One UTF-8 text converted in place by the library and by the helper, and by
// the helper into a buffer of its own: the three must agree byte for byte.
// On success both in-place buffers are equal throughout (the converted text,
// its terminator and the rest of the old bytes). On failure the library
// writes no terminator and the helper writes one behind the characters
// converted, so the buffers may differ in that one byte. Returns what
// differs, or nothing; plain code, no assertion per text, since the
// exhaustive tests below compare some hundred thousand texts.
std::string CompareFromUtf8(const std::string &utf8) {
  constexpr std::size_t kRoom = 256;
  if (utf8.size() >= kRoom) return "text too long for the comparison";
  char library[kRoom];
  char inPlace[kRoom];
  char separate[kRoom];
  const std::size_t size = utf8.size() + 1;
  std::memcpy(library, utf8.c_str(), size);
  std::memcpy(inPlace, utf8.c_str(), size);
  std::memset(separate, 0x55, sizeof separate);
  const std::int32_t libraryResult = DictText_FromUtf8(library);
  const std::size_t helperResult = KivDictHost_FromUtf8(inPlace, size, inPlace);
  const std::size_t separateResult = KivDictHost_FromUtf8(separate, size, utf8.c_str());
  const auto what = [&utf8] { return "UTF-8 bytes " + Hex(utf8) + ": "; };
  if (separateResult != helperResult) return what() + "in place and not in place differ";

  if (libraryResult == 1) {
    if (helperResult == KIVDICT_HOST_INVALID) return what() + "the helper fails, the library not";
    if (helperResult >= size || library[helperResult] != '\0') {
      return what() + "the lengths differ";
    }
    if (std::memcmp(inPlace, library, size) != 0) return what() + "in place, the bytes differ";
    if (std::memcmp(separate, library, helperResult + 1) != 0) {
      return what() + "not in place, the bytes differ";
    }
    return "";
  }
  if (libraryResult != 0) return what() + "the library returns " + std::to_string(libraryResult);
  if (helperResult != KIVDICT_HOST_INVALID) return what() + "the library fails, the helper not";
  std::size_t differing = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (library[i] != inPlace[i]) {
      ++differing;
      at = i;
    }
  }
  if (differing > 1) return what() + "in place, the converted part differs";
  if (differing == 1 && (inPlace[at] != '\0' || separate[at] != '\0' ||
                         std::memcmp(separate, library, at) != 0)) {
    return what() + "the characters before the bad sequence differ";
  }
  return "";
}

void ExpectSameFromUtf8(const std::string &utf8) {
  const std::string difference = CompareFromUtf8(utf8);
  if (!difference.empty()) ADD_FAILURE() << difference;
}

TEST(HostCodePageHelperTest, EveryByteAndCodePointAsInTheLibrary) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    EXPECT_EQ(KivDictHost_CodePoint(static_cast<unsigned char>(byte)),
              HostCodePage_CodePoint(static_cast<unsigned char>(byte)))
        << "byte " << byte;
  }
  // Every code point up to U+FFFF, where all of the page's characters lie;
  // above, code points spread out to 0xFFFFFFFF (each some 1% beyond the
  // last), and each with the low 16 bits of one of the page's.
  for (std::uint32_t codePoint = 0; codePoint <= 0xFFFF; ++codePoint) {
    if (KivDictHost_Byte(codePoint) != HostCodePage_Byte(codePoint)) {
      ADD_FAILURE() << "code point " << codePoint;
    }
  }
  for (std::uint64_t codePoint = 0x10000; codePoint <= 0xFFFFFFFFu; codePoint += codePoint / 97 + 1) {
    const auto value = static_cast<std::uint32_t>(codePoint);
    EXPECT_EQ(KivDictHost_Byte(value), HostCodePage_Byte(value)) << "code point " << value;
    const std::uint32_t sameLowBits = (value & 0xFFFF0000u) | 0x20ACu;
    EXPECT_EQ(KivDictHost_Byte(sameLowBits), HostCodePage_Byte(sameLowBits)) << sameLowBits;
  }
  EXPECT_EQ(KivDictHost_Byte(0xFFFFFFFFu), HostCodePage_Byte(0xFFFFFFFFu));
}

TEST(HostCodePageHelperTest, ToUtf8AsTheLibraryByteForByte) {
  std::string all;
  for (unsigned byte = 1; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(HelperToUtf8(one), LibraryToUtf8(one)) << "byte " << byte;
    all += one;
  }
  EXPECT_EQ(HelperToUtf8(all), LibraryToUtf8(all));
  EXPECT_EQ(HelperToUtf8(""), "");

  // And back: every byte survives the round trip.
  std::vector<char> back(all.size() + 1);
  EXPECT_EQ(KivDictHost_FromUtf8(back.data(), back.size(), HelperToUtf8(all).c_str()), all.size());
  EXPECT_EQ(std::string(back.data()), all);
}

TEST(HostCodePageHelperTest, KnownAnswersThatOtherTablesGetWrong) {
  // 0xBB and 0xBC are the ligatures here, box corners in code page 858.
  EXPECT_EQ(HelperToUtf8("B\xBBuf \xBCuvre"), "B\xC5\x93uf \xC5\x92uvre");
  EXPECT_EQ(HelperToUtf8("K\x84se 5 \xD5"), "K\xC3\xA4se 5 \xE2\x82\xAC");
  char host[32];
  EXPECT_EQ(KivDictHost_FromUtf8(host, sizeof host, "K\xC3\xA4se \xE2\x89\xA0 \xE2\x95\x97"), 8u);
  EXPECT_STREQ(host, "K\x84se ? ?");  // U+2260 and U+2557 are not in the code page
}

// The decoding rules, case by case: the forms the library accepts (overlong,
// surrogate, beyond U+10FFFF, five and six bytes, 0xFE and 0xFF as leads),
// the overlong zero that ends the text, and each way a text fails.
TEST(HostCodePageHelperTest, DecodingRulesAsInTheLibrary) {
  const char *const cases[] = {
      "",
      "plain ASCII",
      "\xC5\x93",                  // U+0153
      "\xC1\x81",                  // overlong A
      "\xE0\x81\x81",              // overlong A, three bytes
      "\xED\xA0\x80",              // U+D800
      "\xF4\x90\x80\x80",          // U+110000
      "\xF8\x88\x80\x80\x80",      // five bytes
      "\xFC\x84\x80\x80\x80\x80",  // six bytes
      "\xFE\x80\x80\x80\x80\x80",  // 0xFE leads six bytes
      "\xFF\xBF\xBF\xBF\xBF\xBF",  // and 0xFF
      "\xC0\x80"
      "ab",                        // overlong zero, then more
      "a\xC3\xA9\x80"
      "b",                         // continuation byte in lead position
      "\x80",
      "a\xC3",                     // cut short by the end
      "a\xE2\x82",
      "\xC3"
      "a",                         // cut short by a byte that is no continuation
      "\xE2\x82\xC3\xA9",
      "\xFC\x80\x80\x80\x80",      // six-byte lead, five bytes
  };
  for (const char *text : cases) ExpectSameFromUtf8(text);
}

// Every text of one or two bytes, and every text of up to four bytes drawn
// from the bytes at the edges of the forms, against the library.
TEST(HostCodePageHelperTest, EveryShortTextAsInTheLibrary) {
  for (unsigned first = 1; first <= 0xFF; ++first) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      std::string text(1, static_cast<char>(first));
      if (second != 0) text += static_cast<char>(second);
      ExpectSameFromUtf8(text);
      if (HasFailure()) return;
    }
  }
  const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x9F, 0xBF, 0xC0, 0xC1, 0xC2, 0xC5, 0xDF,
                                 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFB, 0xFC,
                                 0xFD, 0xFE, 0xFF};
  const std::size_t n = sizeof edges;
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t d = 0; d < n; ++d) {
          const char text[] = {static_cast<char>(edges[a]), static_cast<char>(edges[b]),
                               static_cast<char>(edges[c]), static_cast<char>(edges[d]), '\0'};
          ExpectSameFromUtf8(text);
          ExpectSameFromUtf8(text + 1);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Longer texts of UTF-8 sequences, whole and broken, and host texts of every
// byte, drawn at random (fixed seed).
TEST(HostCodePageHelperTest, RandomTextsAsInTheLibrary) {
  std::mt19937 random(20261230);
  std::uniform_int_distribution<int> length(1, 24);
  std::uniform_int_distribution<int> anyByte(1, 0xFF);
  std::uniform_int_distribution<int> broken(0, 15);
  for (int round = 0; round < 3000; ++round) {
    std::string host;
    for (int i = length(random); i > 0; --i) host += static_cast<char>(anyByte(random));
    ASSERT_EQ(HelperToUtf8(host), LibraryToUtf8(host)) << Hex(host);
    std::string utf8 = LibraryToUtf8(host);
    if (broken(random) == 0) {
      std::uniform_int_distribution<std::size_t> at(0, utf8.size() - 1);
      utf8[at(random)] = static_cast<char>(anyByte(random));
    }
    ExpectSameFromUtf8(utf8);
    if (HasFailure()) return;
  }
}

// A buffer that is too small: the result is the length of the whole form,
// the buffer holds whole characters and a terminator, and nothing is written
// beyond it.
TEST(HostCodePageHelperTest, SmallBuffersHoldWholeCharacters) {
  struct Case {
    std::size_t size;
    const char *expected;
  };
  // "a\x82" "b\xD5": a, U+00E9 (two bytes), b, U+20AC (three bytes): 7 bytes.
  const Case toUtf8[] = {{8, "a\xC3\xA9" "b\xE2\x82\xAC"}, {7, "a\xC3\xA9" "b"},
                         {5, "a\xC3\xA9" "b"}, {4, "a\xC3\xA9"}, {3, "a"}, {2, "a"},
                         {1, ""}};
  for (const Case &c : toUtf8) {
    char out[10];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(KivDictHost_ToUtf8(out, c.size, "a\x82" "b\xD5"), 7u) << c.size;
    EXPECT_STREQ(out, c.expected) << c.size;
    EXPECT_TRUE(std::string(out + c.size, sizeof out - c.size) == std::string(sizeof out - c.size, 'x'))
        << c.size;
  }
  const Case fromUtf8[] = {{5, "K\x84se"}, {4, "K\x84s"}, {2, "K"}, {1, ""}};
  for (const Case &c : fromUtf8) {
    char out[10];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(KivDictHost_FromUtf8(out, c.size, "K\xC3\xA4se"), 4u) << c.size;
    EXPECT_STREQ(out, c.expected) << c.size;
    EXPECT_EQ(out[c.size], 'x') << c.size;
  }
  // A size of 0 writes nothing, and still tells the length.
  char untouched = 'x';
  EXPECT_EQ(KivDictHost_ToUtf8(&untouched, 0, "\xD5"), 3u);
  EXPECT_EQ(KivDictHost_FromUtf8(&untouched, 0, "\xE2\x82\xAC"), 1u);
  EXPECT_EQ(KivDictHost_FromUtf8(&untouched, 0, "\x80"), KIVDICT_HOST_INVALID);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace kivdict
