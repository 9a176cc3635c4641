// The code page tables against glibc's iconv (IBM858) and against each other.
#include <gtest/gtest.h>

// glibc has iconv; a platform without it (MinGW) skips the comparison.
#if __has_include(<iconv.h>)
#include <iconv.h>
#define KIVDICT_TEST_HAVE_ICONV 1
#endif

#include <cerrno>
#include <cstdint>
#include <optional>

#include "text/host_code_page.h"
#include "text/text.h"

namespace kivdict {
namespace {

#ifdef KIVDICT_TEST_HAVE_ICONV
// One IBM858 byte as a code point, by iconv; nullopt when iconv cannot convert.
class Ibm858 {
 public:
  // iconv_open takes the target encoding first. Naming UTF-32LE fixes the byte order, so no byte
  // order mark appears and the methods below can assemble or split the four bytes themselves.
  Ibm858()
      : toUnicode_(iconv_open("UTF-32LE", "IBM858")),
        fromUnicode_(iconv_open("IBM858", "UTF-32LE")) {}
  ~Ibm858() {
    if (ok()) {
      iconv_close(toUnicode_);
      iconv_close(fromUnicode_);
    }
  }
  Ibm858(const Ibm858 &) = delete;
  Ibm858 &operator=(const Ibm858 &) = delete;

  bool ok() const {
    // iconv_open signals failure with the value -1, not with null.
    return toUnicode_ != reinterpret_cast<iconv_t>(-1) &&
           fromUnicode_ != reinterpret_cast<iconv_t>(-1);
  }

  std::optional<std::uint32_t> CodePoint(unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    if (!Convert(toUnicode_, in, 1, out, 4)) return std::nullopt;
    // Lowest byte first: byte 0xD5 gives AC 20 00 00 and so 0x20AC. The top byte is made unsigned
    // before its shift, which in int could reach the sign bit.
    return static_cast<std::uint32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                      static_cast<std::uint32_t>(out[3]) << 24);
  }

  std::optional<unsigned char> Byte(std::uint32_t codePoint) {
    char in[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>((codePoint >> 8) & 0xFF),
                  static_cast<char>((codePoint >> 16) & 0xFF),
                  static_cast<char>((codePoint >> 24) & 0xFF)};
    unsigned char out[1] = {};
    if (!Convert(fromUnicode_, in, 4, out, 1)) return std::nullopt;
    return out[0];
  }

 private:
  static bool Convert(iconv_t cd, char *in, std::size_t inSize, unsigned char *out,
                      std::size_t outSize) {
    // A call with null buffers puts the descriptor back in its initial state, so an earlier failed
    // conversion cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inPtr = in;
    char *outPtr = reinterpret_cast<char *>(out);
    std::size_t inLeft = inSize;
    std::size_t outLeft = outSize;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Success means that the input is used up and the output exactly filled; a conversion that
    // left part of the four bytes unwritten would count as a failure.
    return done != static_cast<std::size_t>(-1) && inLeft == 0 && outLeft == 0;
  }

  iconv_t toUnicode_;
  iconv_t fromUnicode_;
};
#endif

// Of the 128 bytes, 126 must match iconv in both directions. At 0xBB and 0xBC the values of both
// sides are written out, so the test also fails if the reference itself differs there.
TEST(HostCodePage, UpperHalfAgreesWithIbm858ExceptTheTwoLigatures) {
#ifndef KIVDICT_TEST_HAVE_ICONV
  GTEST_SKIP() << "no iconv on this platform";
#else
  Ibm858 reference;
  ASSERT_TRUE(reference.ok()) << "iconv cannot convert IBM858 (glibc gconv modules missing?)";
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const auto expected = reference.CodePoint(static_cast<unsigned char>(byte));
    ASSERT_TRUE(expected.has_value());
    const std::uint32_t ours = HostCodePage_CodePoint(static_cast<unsigned char>(byte));
    if (byte == 0xBB) {
      EXPECT_EQ(ours, 0x0153u);
      EXPECT_EQ(*expected, 0x2557u);
    } else if (byte == 0xBC) {
      EXPECT_EQ(ours, 0x0152u);
      EXPECT_EQ(*expected, 0x255Du);
    } else {
      EXPECT_EQ(ours, *expected);
      // And back: iconv and the code page agree on the byte of that code point.
      EXPECT_EQ(reference.Byte(ours), std::optional<unsigned char>(byte));
      EXPECT_EQ(HostCodePage_Byte(ours), byte);
    }
  }
#endif
}

TEST(HostCodePage, LowerHalfIsAscii) {
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    EXPECT_EQ(HostCodePage_CodePoint(static_cast<unsigned char>(byte)), byte);
    EXPECT_EQ(HostCodePage_Byte(byte), byte);
  }
}

TEST(HostCodePage, TablesAreMutualInverses) {
  for (std::size_t i = 0; i < HostCodePage_FromLatin1.size(); ++i) {
    const unsigned char byte = HostCodePage_FromLatin1[i];
    // ASSERT rather than EXPECT, because a byte under 0x80 would wrap in the unsigned subtraction
    // below and index far outside the table.
    ASSERT_GE(byte, 0x80u);
    EXPECT_EQ(HostCodePage_ToUnicode[byte - 0x80u], 0xA0u + i) << "U+00" << std::hex << 0xA0 + i;
  }
  for (const CodePointByte &pair : HostCodePage_FromUnicode) {
    ASSERT_GE(pair.byte, 0x80u);
    ASSERT_LE(pair.byte, 0xFFu);
    EXPECT_EQ(HostCodePage_ToUnicode[pair.byte - 0x80u], pair.codePoint);
    // This table leaves U+00A0 to U+00FF to HostCodePage_FromLatin1, so no code point has a place
    // in both.
    EXPECT_TRUE(pair.codePoint < 0xA0 || pair.codePoint > 0xFF);
  }
  // Every byte from 0x80 has its code point in exactly one of the two inverse
  // tables, and comes back from it.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const std::uint32_t codePoint = HostCodePage_ToUnicode[byte - 0x80];
    int found = 0;
    // The range test comes first because it keeps the index between 0 (U+00A0) and 95 (U+00FF).
    if (codePoint >= 0xA0 && codePoint <= 0xFF && HostCodePage_FromLatin1[codePoint - 0xA0] == byte)
      ++found;
    for (const CodePointByte &pair : HostCodePage_FromUnicode) {
      if (pair.codePoint == codePoint && pair.byte == byte) ++found;
    }
    EXPECT_EQ(found, 1) << "byte 0x" << std::hex << byte;
  }
}

// A binary search relies on ascending order, and the strict comparison also rules out a code point
// listed twice.
TEST(HostCodePage, FromUnicodeAscendsStrictlyAndSearchesWithBsearch) {
  for (std::size_t i = 1; i < HostCodePage_FromUnicode.size(); ++i) {
    EXPECT_LT(HostCodePage_FromUnicode[i - 1].codePoint, HostCodePage_FromUnicode[i].codePoint);
  }
  EXPECT_EQ(HostCodePage_FromUnicode.front().codePoint, 0x0152u);
  EXPECT_EQ(HostCodePage_FromUnicode.front().byte, 0xBCu);
  EXPECT_EQ(HostCodePage_FromUnicode.back().codePoint, 0x25A0u);
  EXPECT_EQ(HostCodePage_FromUnicode.back().byte, 0xFEu);

  const std::uint32_t low = 0x0100, high = 0x25A1, equal = 0x20AC;
  const CodePointByte pair{0x20AC, 0xD5};
  // The key goes first and the table element second, the order in which bsearch calls its
  // comparison.
  EXPECT_LT(CodePointByte_Compare(&low, &pair), 0);
  EXPECT_GT(CodePointByte_Compare(&high, &pair), 0);
  EXPECT_EQ(CodePointByte_Compare(&equal, &pair), 0);
  const std::uint32_t top = 0xFFFFFFFFu;
  const CodePointByte bottom{0, 0x80};
  // A comparison that returned the difference as an int would give -1 here and sort the largest
  // key below the smallest.
  EXPECT_GT(CodePointByte_Compare(&top, &bottom), 0);  // no wrap-around
}

TEST(HostCodePage, OnlyTheCodePagesCharactersHaveAByte) {
  // Over the whole Unicode range and a few values beyond, exactly the 255
  // characters of the code page map to a byte other than "?" (plus "?"
  // itself), and each maps to the byte that stands for it.
  int mapped = 0;
  const std::uint32_t extra[] = {0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  auto check = [&](std::uint32_t codePoint) {
    const unsigned char byte = HostCodePage_Byte(codePoint);
    // "?" is also the answer for characters without a byte, so it counts only for the question
    // mark itself.
    if (byte == '?' && codePoint != '?') return;
    // Mapping back catches two code points that share a byte, since the byte can stand for only
    // one of them.
    EXPECT_EQ(HostCodePage_CodePoint(byte), codePoint) << "U+" << std::hex << codePoint;
    ++mapped;
  };
  for (std::uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) check(codePoint);
  for (std::uint32_t codePoint : extra) check(codePoint);
  EXPECT_EQ(mapped, 256);  // U+0000 and the 255 characters
  // U+2557 and U+255D are what iconv has at 0xBB and 0xBC, where this code page holds U+0153 and
  // U+0152 instead.
  for (std::uint32_t codePoint : {0x80u, 0x9Fu, 0x0131u, 0x2557u, 0x255Du, 0xD800u}) {
    EXPECT_EQ(HostCodePage_Byte(codePoint), '?') << "U+" << std::hex << codePoint;
  }
}

}  // namespace
}  // namespace kivdict
