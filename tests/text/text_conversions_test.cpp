// DictText_ToUtf8, DictText_FromUtf8 and DictText_EscapeBarQuotes: known
// answers, the state a malformed text is left in, the escape's capacity rule
// and the behaviour when memory runs out.
#include <gtest/gtest.h>

// glibc has iconv; a platform without it (MinGW) skips the comparison.
#if __has_include(<iconv.h>)
#include <iconv.h>
#define KIVDICT_TEST_HAVE_ICONV 1
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "text/text.h"

namespace kivdict {
namespace {

using Bytes = std::vector<unsigned char>;

std::string Hex(const Bytes &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string AsText(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes ToUtf8(const Bytes &text) {
  const std::string in = AsText(text);
  char *out = DictText_ToUtf8(in.c_str());
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return {};
  Bytes result(out, out + std::strlen(out));
  std::free(out);
  return result;
}

class MemFailGuard {
 public:
  explicit MemFailGuard(std::uint64_t n) { Mem_FailAt(n); }
  ~MemFailGuard() { Mem_FailAt(0); }
  MemFailGuard(const MemFailGuard &) = delete;
  MemFailGuard &operator=(const MemFailGuard &) = delete;
};

struct ByteCase {
  Bytes host;
  Bytes utf8;
};

TEST(DictTextToUtf8, KnownBytes) {
  const ByteCase cases[] = {
      {{}, {}},
      {{0x41}, {0x41}},
      {{0x82}, {0xC3, 0xA9}},
      {{0xFF}, {0xC2, 0xA0}},
      {{0xBB}, {0xC5, 0x93}},
      {{0xBC}, {0xC5, 0x92}},
      {{0x9F}, {0xC6, 0x92}},
      {{0xD5}, {0xE2, 0x82, 0xAC}},
      {{0xB0}, {0xE2, 0x96, 0x91}},
      {{0xF2}, {0xE2, 0x80, 0x97}},
      {{0x48, 0x84, 0x75, 0xE1}, {0x48, 0xC3, 0xA4, 0x75, 0xC3, 0x9F}},
  };
  for (const ByteCase &c : cases) {
    EXPECT_EQ(Hex(ToUtf8(c.host)), Hex(c.utf8)) << "host " << Hex(c.host);
  }
}

TEST(DictTextToUtf8, GrowsForLongMultiByteTexts) {
  // 100 three-byte characters need 300 bytes, far beyond the first reserve.
  const Bytes out = ToUtf8(Bytes(100, 0xB0));
  ASSERT_EQ(out.size(), 300u);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(Hex(Bytes(out.begin() + i, out.begin() + i + 3)), "E2 96 91") << "at " << i;
  }
}

TEST(DictTextToUtf8, AgreesWithIconvOverEveryByte) {
  // Bytes 1 to 255 (without the two ligatures, where the code page differs
  // from IBM858) against glibc's own IBM858 to UTF-8 conversion, four times
  // over so that the buffer grows several times.
#ifndef KIVDICT_TEST_HAVE_ICONV
  GTEST_SKIP() << "no iconv on this platform";
#else
  Bytes text;
  for (int round = 0; round < 4; ++round) {
    for (unsigned b = 1; b <= 0xFF; ++b) {
      if (b != 0xBB && b != 0xBC) text.push_back(static_cast<unsigned char>(b));
    }
  }
  iconv_t cd = iconv_open("UTF-8", "IBM858");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv cannot convert IBM858";
  std::string in = AsText(text);
  std::string expected(in.size() * 4, '\0');
  char *inPtr = in.data();
  char *outPtr = expected.data();
  std::size_t inLeft = in.size(), outLeft = expected.size();
  ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  expected.resize(expected.size() - outLeft);
  EXPECT_EQ(AsText(ToUtf8(text)), expected);
#endif
}

TEST(DictTextToUtf8, OutOfMemoryGivesNull) {
  const std::string text(100, '\xB0');
  {
    MemFailGuard failFirst(1);  // the first block
    EXPECT_EQ(DictText_ToUtf8(text.c_str()), nullptr);
  }
  {
    MemFailGuard failGrowth(2);  // the first growth; the block is released
    EXPECT_EQ(DictText_ToUtf8(text.c_str()), nullptr);
  }
}

// Runs DictText_FromUtf8 on input in a buffer with room to spare behind it,
// so that the whole buffer, terminator and beyond, can be compared.
struct Converted {
  int result;
  Bytes buffer;  // input size + 1 (terminator) + 2 sentinel bytes
};

Converted FromUtf8(const Bytes &input) {
  Bytes buffer = input;
  buffer.push_back(0);
  buffer.push_back(0xEE);
  buffer.push_back(0xEE);
  const int result = DictText_FromUtf8(reinterpret_cast<char *>(buffer.data()));
  return {result, buffer};
}

TEST(DictTextFromUtf8, DecodesAndMaps) {
  const ByteCase cases[] = {
      // utf8 here is the input, host the text it converts to.
      {{}, {}},
      {{0xBB}, {0xC5, 0x93}},
      {{0xD5}, {0xE2, 0x82, 0xAC}},
      {{0x82}, {0xC3, 0xA9}},
      {{0xFF}, {0xC2, 0xA0}},
      {{0x41}, {0xC1, 0x81}},                          // overlong two bytes
      {{0x41}, {0xE0, 0x81, 0x81}},                    // overlong three bytes
      {{0x82}, {0xF8, 0x80, 0x80, 0x83, 0xA9}},        // overlong five bytes
      {{'?'}, {0xE2, 0x95, 0x97}},                     // U+2557, IBM858's 0xBB
      {{'?'}, {0xC4, 0xB1}},                           // U+0131, IBM850's 0xD5
      {{'?'}, {0xC2, 0x80}},                           // U+0080, a C1 control
      {{'?'}, {0xED, 0xA0, 0x80}},                     // U+D800, a surrogate
      {{'?'}, {0xF4, 0x90, 0x80, 0x80}},               // U+110000
      {{'?'}, {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80}},   // six bytes from 0xFE
      {{'?'}, {0xFF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},   // 0xFFFFFFFF
      {{'?'}, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},   // U+4000000
      {{0x48, 0x84, 0x75, 0xE1}, {0x48, 0xC3, 0xA4, 0x75, 0xC3, 0x9F}},
  };
  for (const ByteCase &c : cases) {
    const Converted got = FromUtf8(c.utf8);
    EXPECT_EQ(got.result, 1) << "input " << Hex(c.utf8);
    Bytes expected = c.host;
    expected.push_back(0);
    EXPECT_EQ(Hex(Bytes(got.buffer.begin(), got.buffer.begin() + expected.size())), Hex(expected))
        << "input " << Hex(c.utf8);
    EXPECT_EQ(got.buffer[got.buffer.size() - 2], 0xEE) << "wrote past the terminator";
  }
}

TEST(DictTextFromUtf8, LeavesAMalformedTextInItsFailureState) {
  struct Case {
    Bytes input;
    int result;
    Bytes buffer;  // the whole buffer afterwards: input, terminator, sentinels
  };
  const Case cases[] = {
      // An overlong zero ends the text; the rest is converted behind it.
      {{0xC0, 0x80, 0x61, 0x62}, 1, {0x00, 0x61, 0x62, 0x00, 0x00, 0xEE, 0xEE}},
      // A continuation byte in lead position after two characters: the two
      // converted bytes, then the rest as it was.
      {{0x61, 0xC3, 0xA9, 0x80, 0x62}, 0, {0x61, 0x82, 0xA9, 0x80, 0x62, 0x00, 0xEE, 0xEE}},
      // The text ends inside a sequence.
      {{0x61, 0xC3}, 0, {0x61, 0xC3, 0x00, 0xEE, 0xEE}},
      {{0xC3, 0xA9, 0xF0, 0x9F, 0x98}, 0, {0x82, 0xA9, 0xF0, 0x9F, 0x98, 0x00, 0xEE, 0xEE}},
      // The first byte is a continuation byte.
      {{0x80}, 0, {0x80, 0x00, 0xEE, 0xEE}},
      {{0xBF, 0x61}, 0, {0xBF, 0x61, 0x00, 0xEE, 0xEE}},
      // A lead followed by a byte that is not a continuation byte.
      {{0xE2, 0x82, 0x41}, 0, {0xE2, 0x82, 0x41, 0x00, 0xEE, 0xEE}},
      {{0x41, 0x42, 0xC3, 0xC3, 0xA9}, 0, {0x41, 0x42, 0xC3, 0xC3, 0xA9, 0x00, 0xEE, 0xEE}},
      {{0xFE, 0x80, 0x80, 0x80, 0x80, 0x7F}, 0, {0xFE, 0x80, 0x80, 0x80, 0x80, 0x7F, 0x00, 0xEE, 0xEE}},
  };
  for (const Case &c : cases) {
    const Converted got = FromUtf8(c.input);
    EXPECT_EQ(got.result, c.result) << "input " << Hex(c.input);
    EXPECT_EQ(Hex(got.buffer), Hex(c.buffer)) << "input " << Hex(c.input);
  }
}

// DictText_CopyFromUtf8 must leave its output exactly as a copy followed by
// DictText_FromUtf8 leaves it, bytes behind the terminator included: each
// piece below at every offset of an ASCII run (so that it meets the word
// steps at every alignment), with and without its zero byte in the copy, and
// random texts of the bytes that matter.
TEST(DictTextCopyFromUtf8, EqualsCopyThenConvert) {
  const Bytes pieces[] = {
      {},
      {0xC3, 0xA9},
      {0xE2, 0x82, 0xAC},
      {0xC1, 0x81},
      {0xC0, 0x80, 0x61, 0x62},
      {0x80},
      {0xC3},
      {0xE2, 0x82, 0x41},
      {0xF0, 0x9F, 0x98},
      {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80},
      {0x7F, 0x01, 0x00, 0x61},
      {0xC3, 0xA4, 0x75, 0xC3, 0x9F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0xC3, 0xBC},
  };
  const auto check = [](const Bytes &stored, bool terminated, const std::string &what) {
    // out[length] stays zero when the copy holds no zero byte; 0xEE marks
    // the bytes behind it, which neither may touch.
    Bytes expected(stored.size() + 8, 0xEE);
    Bytes got(stored.size() + 8, 0xEE);
    expected[stored.size()] = got[stored.size()] = 0;
    std::memcpy(expected.data(), stored.data(), stored.size());
    DictText_FromUtf8(reinterpret_cast<char *>(expected.data()));
    DictText_CopyFromUtf8(reinterpret_cast<char *>(got.data()),
                          reinterpret_cast<const char *>(stored.data()), stored.size());
    EXPECT_EQ(Hex(got), Hex(expected)) << what << (terminated ? " terminated" : " open");
  };
  for (const Bytes &piece : pieces) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        Bytes stored(before, 'a');
        stored.insert(stored.end(), piece.begin(), piece.end());
        stored.insert(stored.end(), after, 'z');
        if (stored.empty()) continue;
        check(stored, false, Hex(piece));
        stored.push_back(0);
        check(stored, true, Hex(piece));
      }
    }
  }
  std::srand(7);
  const unsigned char alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0xA9, 0xBF, 0xC3, 0xC1,
                                    0xE2, 0x82, 0xF8, 0xFE, 0x61, 0x62, 0x63, 0x64};
  for (int round = 0; round < 4000; ++round) {
    Bytes stored(1 + std::rand() % 40);
    for (unsigned char &b : stored) b = alphabet[std::rand() % sizeof alphabet];
    check(stored, false, "random " + Hex(stored));
  }
}

TEST(DictTextRoundTrip, EveryNonZeroByteComesBack) {
  Bytes text;
  for (unsigned b = 1; b <= 0xFF; ++b) text.push_back(static_cast<unsigned char>(b));
  const Bytes utf8 = ToUtf8(text);
  const Converted back = FromUtf8(utf8);
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(Hex(Bytes(back.buffer.begin(), back.buffer.begin() + text.size())), Hex(text));
  EXPECT_EQ(back.buffer[text.size()], 0);
  // One byte at a time, too: no character depends on its neighbours.
  for (unsigned char b : text) {
    const Converted one = FromUtf8(ToUtf8({b}));
    EXPECT_EQ(one.result, 1);
    EXPECT_EQ(one.buffer[0], b);
    EXPECT_EQ(one.buffer[1], 0);
  }
}

TEST(DictTextEscapeBarQuotes, CapacityRule) {
  struct Case {
    const char *text;
    std::uint32_t capacity;
    int result;
    const char *after;
  };
  const Case cases[] = {
      {"'|'", 5, 1, "'||'"},
      {"'|'", 4, 0, "'|'"},
      {"'|'|'", 7, 1, "'||'|'"},  // the closing apostrophe starts nothing new
      {"'|'|'", 6, 0, "'|'|'"},
      {"'|'|'|'", 10, 1, "'||'|'||'"},
      {"'|'|'|'", 9, 0, "'|'|'|'"},
      {"'||'", 5, 1, "'||'"},  // a doubled bar is no triple
      {"''|'", 6, 1, "''||'"},
      {"a'|'b", 7, 1, "a'||'b"},
      {"a'|'b", 6, 0, "a'|'b"},
      {"'|", 3, 1, "'|"},  // a triple cut short by the terminator
      {"abc", 4, 1, "abc"},
      {"abc", 3, 0, "abc"},
      {"", 1, 1, ""},
      {"", 0, 0, ""},
  };
  // The heap's work buffer and the stack's give the same results.
  for (auto *escape : {DictText_EscapeBarQuotes, DictText_EscapeBarQuotesSmall}) {
    for (const Case &c : cases) {
      // The text sits in a buffer of its own length plus room, filled with a
      // sentinel, to show that nothing is written past the result.
      char buffer[32];
      std::memset(buffer, 0x5A, sizeof buffer);
      std::memcpy(buffer, c.text, std::strlen(c.text) + 1);
      EXPECT_EQ(escape(buffer, c.capacity), c.result) << c.text << " in " << c.capacity;
      EXPECT_STREQ(buffer, c.after) << c.text << " in " << c.capacity;
      const std::size_t end = std::max(std::strlen(c.text), std::strlen(c.after)) + 1;
      for (std::size_t i = end; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << "byte " << i;
    }
  }
}

TEST(DictTextEscapeBarQuotes, TheStackBufferNeedsNoMemory) {
  // Up to 256 bytes of capacity, whatever the heap says; a larger buffer
  // takes the heap's way, where the failure still waits.
  std::string field = std::string(250, 'a') + "'|'";
  field.resize(256, '\0');
  MemFailGuard failNext(1);
  EXPECT_EQ(DictText_EscapeBarQuotesSmall(field.data(), 256), 1);
  EXPECT_EQ(std::string(field.c_str()), std::string(250, 'a') + "'||'");
  std::string large = "'|'";
  large.resize(300, '\0');
  EXPECT_EQ(DictText_EscapeBarQuotesSmall(large.data(), 300), 0);
  EXPECT_EQ(std::string(large.c_str()), "'|'");
}

TEST(DictTextEscapeBarQuotes, OutOfMemoryLeavesTheTextUnchanged) {
  char text[16] = "x'|'y";
  MemFailGuard failNext(1);
  EXPECT_EQ(DictText_EscapeBarQuotes(text, sizeof text), 0);
  EXPECT_STREQ(text, "x'|'y");
}

}  // namespace
}  // namespace kivdict
