// File enumeration on Windows: the system's own FindFirstFileA,
// FindNextFileA and FindClose, so a pattern means exactly what it means to
// every other Windows program (wildcards, short names, case-insensitive
// matching).
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace kivdict {

bool Platform_FindFiles(const char *pattern, FindVisitor visit, void *context) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    return false;
  }
  do {
    const bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!visit(context, data.cFileName, isDirectory)) {
      break;
    }
  } while (FindNextFileA(find, &data) != 0);
  FindClose(find);
  return true;
}

}  // namespace kivdict

#endif  // _WIN32
