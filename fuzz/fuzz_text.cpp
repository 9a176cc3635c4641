// The text conversions on any bytes. The first byte picks the operation:
//   0  DictText_FromUtf8 in place on the rest, in a buffer of exactly its size
//   1  DictText_ToUtf8 of the rest, then DictText_FromUtf8 back
//   2  DictText_EscapeBarQuotes with a capacity from the next two bytes
// Each is checked against an independent reference, and a conversion never
// lengthens its text nor touches a byte behind the text's terminator.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/text.h"

namespace kivdict::fuzz {
namespace {

void FromUtf8InPlace(const std::string &bytes) {
  // The whole input, then a terminator: the bytes behind the text's first
  // zero must stay as they are.
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back('\0');
  std::vector<char> expected = buffer;
  const std::size_t before = std::strlen(buffer.data());

  const std::int32_t result = DictText_FromUtf8(buffer.data());
  const std::int32_t expectedResult = ReferenceFromUtf8(expected.data());
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(result == expectedResult);
  FUZZ_CHECK(buffer == expected);
  FUZZ_CHECK(std::strlen(buffer.data()) <= before);
  FUZZ_CHECK(std::memcmp(buffer.data() + before, bytes.data() + before,
                         bytes.size() - before) == 0);
}

void ToUtf8AndBack(const std::string &bytes) {
  const std::string text(bytes.c_str());
  char *utf8 = DictText_ToUtf8(text.c_str());
  FUZZ_CHECK(utf8 != nullptr);
  FUZZ_CHECK(std::string(utf8) == ReferenceToUtf8(text));
  // Never shorter than the text: room for the UTF-8 form holds the text too.
  FUZZ_CHECK(std::strlen(utf8) >= text.size());
  FUZZ_CHECK(DictText_FromUtf8(utf8) == 1);
  FUZZ_CHECK(text == utf8);
  std::free(utf8);
}

void Escape(FuzzInput &input) {
  const std::uint32_t capacity = input.Uint16() % 1200;
  const std::string text(input.Rest().c_str());
  // The buffer holds the capacity, or the text when a caller passes less.
  std::vector<char> buffer(std::max<std::size_t>(capacity, text.size() + 1), '\x7E');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  const std::vector<char> before = buffer;

  const std::int32_t result = DictText_EscapeBarQuotes(buffer.data(), capacity);
  const std::string escaped = ReferenceEscape(text);
  const bool fits = escaped.size() + 1 <= capacity;
  FUZZ_CHECK(result == (fits ? 1 : 0));
  if (!fits) {
    FUZZ_CHECK(buffer == before);
    return;
  }
  FUZZ_CHECK(std::memcmp(buffer.data(), escaped.c_str(), escaped.size() + 1) == 0);
  // Nothing behind the escaped text and its zero is written.
  FUZZ_CHECK(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(escaped.size() + 1),
                        buffer.end(),
                        before.begin() + static_cast<std::ptrdiff_t>(escaped.size() + 1)));
}

}  // namespace
}  // namespace kivdict::fuzz

KIVDICT_FUZZ_TARGET(text) {
  using namespace kivdict::fuzz;
  FuzzInput input(data, size);
  switch (input.Byte() % 3) {
    case 0:
      FromUtf8InPlace(input.Rest());
      break;
    case 1:
      ToUtf8AndBack(input.Rest());
      break;
    default:
      Escape(input);
      break;
  }
  return 0;
}
