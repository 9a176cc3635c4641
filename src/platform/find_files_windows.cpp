// The platform layer on Windows. File enumeration is the system's own
// FindFirstFileA, FindNextFileA and FindClose, so a pattern means exactly
// what it means to every other Windows program (wildcards, short names,
// case-insensitive matching). Files are opened with fopen and checked with
// _fstat64.
#include <windows.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/platform.h"

namespace kivdict {

bool Platform_IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

PlatformOpenResult Platform_OpenRegularFile(const char *path) {
  PlatformOpenResult result;
  errno = 0;
  std::FILE *stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    result.failure = DictLoadFailure::kOpen;
    result.systemError = errno;
    return result;
  }
  struct _stat64 status;
  if (_fstat64(_fileno(stream), &status) == 0) {
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
      std::fclose(stream);
      result.failure = DictLoadFailure::kNotRegular;
      return result;
    }
    if (status.st_size >= 0) result.size = static_cast<std::uint64_t>(status.st_size);
  }
  result.stream = stream;
  return result;
}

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
