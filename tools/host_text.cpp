// Words from the user into the host code page, and texts of records back.
#include "tools/host_text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "text/text.h"
#include "tools/utf8.h"

namespace kivdict::tool {

HostWord HostWord_FromUtf8(std::string_view utf8) {
  HostWord word;
  const Utf8DecodeResult decoded = Utf8_Decode(utf8);
  if (!decoded.ok) {
    word.errorOffset = decoded.errorOffset;
    return word;
  }
  for (char32_t cp : decoded.codePoints) {
    if (cp == 0) {
      // A zero would end the text; treat it like any other malformed input.
      word.errorOffset = utf8.find('\0');
      return word;
    }
    if (cp != U'?' && HostCodePage_Byte(cp) == '?') word.missing.push_back(cp);
  }
  std::vector<char> buffer(utf8.begin(), utf8.end());
  buffer.push_back('\0');
  if (DictText_FromUtf8(buffer.data()) != 1) {
    word.errorOffset = 0;
    return word;
  }
  word.text = buffer.data();
  word.ok = true;
  return word;
}

std::string HostText_FromStored(const std::string &utf8) {
  std::vector<char> buffer(utf8.begin(), utf8.end());
  buffer.push_back('\0');
  DictText_FromUtf8(buffer.data());  // a failed conversion leaves the text as the loader does
  return std::string(buffer.data());
}

std::string HostText_ToUtf8(const char *text, std::size_t size) {
  const std::string host(text, strnlen(text, size));
  std::unique_ptr<char, decltype(&std::free)> utf8(DictText_ToUtf8(host.c_str()), &std::free);
  if (utf8 == nullptr) throw std::bad_alloc();
  return std::string(utf8.get());
}

}  // namespace kivdict::tool
