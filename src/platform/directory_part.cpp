// The directory part of an enumeration pattern: everything up to and
// including its last path separator.
#include "platform/platform.h"

namespace kivdict {

std::size_t Platform_DirectoryPartLength(const char *pattern) {
  std::size_t length = 0;
  for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
    if (Platform_IsSeparator(pattern[i])) length = i + 1;
  }
  return length;
}

}  // namespace kivdict
