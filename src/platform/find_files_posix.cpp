// The platform layer on POSIX systems. File enumeration where the Windows
// API is not available: opendir/readdir over the pattern's directory,
// fnmatch for the mask with the Windows wildcards only, and the entry type
// (or fstatat) for the directory flag. See platform.h for the matching
// rules. Files are opened with open(2) without blocking and checked with
// fstat before a stream is made of them.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

#include "platform/platform.h"

namespace kivdict {
namespace {

// fnmatch knows bracket expressions and backslash escapes, Windows masks do
// not: '[' and '\\' are escaped so that they match only themselves. Nothing
// else is touched, so that the bytes of a multi-byte character stay together
// in a multi-byte locale. The result, at most twice as long as the mask, goes
// to out. REQUIRES: out holds 2 * strlen(mask) + 1 bytes.
void MaskToFnmatchPattern(const char *mask, char *out) {
  for (const char *in = mask; *in != '\0'; ++in) {
    if (*in == '[' || *in == '\\') *out++ = '\\';
    *out++ = *in;
  }
  *out = '\0';
}

bool IsDirectoryEntry(DIR *directory, const dirent *entry) {
#if defined(_DIRENT_HAVE_D_TYPE) || defined(DT_DIR)
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
#endif
  struct stat status;
  if (fstatat(dirfd(directory), entry->d_name, &status, 0) != 0) return false;
  return S_ISDIR(status.st_mode);
}

}  // namespace

bool Platform_IsSeparator(char c) { return c == '/'; }

PlatformOpenResult Platform_OpenRegularFile(const char *path) {
  PlatformOpenResult result;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.failure = DictLoadFailure::kOpen;
    result.systemError = errno;
    return result;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    result.failure = DictLoadFailure::kOpen;
    result.systemError = errno;
    close(fd);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.failure = DictLoadFailure::kNotRegular;
    close(fd);
    return result;
  }
  const int flags = fcntl(fd, F_GETFL);
  std::FILE *stream = nullptr;
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
      (stream = fdopen(fd, "rb")) == nullptr) {
    result.failure = DictLoadFailure::kOpen;
    result.systemError = errno;
    close(fd);
    return result;
  }
  result.stream = stream;
  if (status.st_size >= 0) result.size = static_cast<std::uint64_t>(status.st_size);
  return result;
}

bool Platform_FindFiles(const char *pattern, FindVisitor visit, void *context) {
  const std::size_t length = std::strlen(pattern);
  if (length >= kPlatformPathCapacity) return false;
  const std::size_t directoryLength = Platform_DirectoryPartLength(pattern);
  const char *mask = pattern + directoryLength;

  // Both fit on the stack, as the pattern is shorter than a path.
  char directoryPath[kPlatformPathCapacity + 1];
  char fnmatchPattern[2 * kPlatformPathCapacity + 1];
  if (directoryLength == 0) {
    std::strcpy(directoryPath, ".");
  } else {
    std::memcpy(directoryPath, pattern, directoryLength);
    directoryPath[directoryLength] = '\0';
  }
  MaskToFnmatchPattern(mask, fnmatchPattern);
  DIR *directory = opendir(directoryPath);
  if (directory == nullptr) return false;

  bool found = false;
  while (const dirent *entry = readdir(directory)) {
    if (fnmatch(fnmatchPattern, entry->d_name, 0) != 0) continue;
    found = true;
    if (!visit(context, entry->d_name, IsDirectoryEntry(directory, entry))) break;
  }
  closedir(directory);
  return found;
}

}  // namespace kivdict
