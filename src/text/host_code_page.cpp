// Byte to code point and back for the host code page: a direct lookup for
// bytes and for U+00A0 to U+00FF, a binary search over 32 pairs otherwise.
#include <cstdlib>

#include "text/host_code_page.h"
#include "text/text.h"

namespace kivdict {

int CodePointByte_Compare(const void *sought, const void *pair) {
  const std::uint32_t a = *static_cast<const std::uint32_t *>(sought);
  const std::uint32_t b = static_cast<const CodePointByte *>(pair)->codePoint;
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::uint32_t HostCodePage_CodePoint(unsigned char byte) {
  return byte < 0x80 ? byte : HostCodePage_ToUnicode[byte - 0x80u];
}

unsigned char HostCodePage_Byte(std::uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  if (codePoint >= 0xA0 && codePoint <= 0xFF) return HostCodePage_FromLatin1[codePoint - 0xA0];
  const void *found =
      std::bsearch(&codePoint, HostCodePage_FromUnicode.data(), HostCodePage_FromUnicode.size(),
                   sizeof(CodePointByte), CodePointByte_Compare);
  if (found == nullptr) return '?';
  return static_cast<unsigned char>(static_cast<const CodePointByte *>(found)->byte);
}

}  // namespace kivdict
