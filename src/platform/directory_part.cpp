// The directory part of an enumeration pattern: everything up to and
// including its last path separator. The separators are those that the
// platform's own file enumeration accepts.
#include <cstring>

#include "platform/platform.h"

namespace kivdict {
namespace {

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

}  // namespace

std::size_t Platform_DirectoryPartLength(const char *pattern) {
  std::size_t length = 0;
  for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
    if (IsSeparator(pattern[i])) length = i + 1;
  }
  return length;
}

}  // namespace kivdict
