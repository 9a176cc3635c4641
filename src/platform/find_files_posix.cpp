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

#include "common/allocator.h"
#include "platform/platform.h"

namespace kivdict {
namespace {

// fnmatch knows bracket expressions and backslash escapes, Windows masks do
// not: '[' and '\\' are escaped so that they match only themselves. Nothing
// else is touched, so that the bytes of a multi-byte character stay together
// in a multi-byte locale. The result is at most twice as long as the mask.
char *MaskToFnmatchPattern(const char *mask) {
  std::size_t length = std::strlen(mask);
  char *result = static_cast<char *>(Mem_Malloc(2 * length + 1));
  if (result == nullptr) return nullptr;
  char *out = result;
  for (const char *in = mask; *in != '\0'; ++in) {
    if (*in == '[' || *in == '\\') *out++ = '\\';
    *out++ = *in;
  }
  *out = '\0';
  return result;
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
    result.failure = PlatformOpenFailure::kSystem;
    result.systemError = errno;
    return result;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    result.failure = PlatformOpenFailure::kSystem;
    result.systemError = errno;
    close(fd);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.failure = PlatformOpenFailure::kNotRegular;
    close(fd);
    return result;
  }
  const int flags = fcntl(fd, F_GETFL);
  std::FILE *stream = nullptr;
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
      (stream = fdopen(fd, "rb")) == nullptr) {
    result.failure = PlatformOpenFailure::kSystem;
    result.systemError = errno;
    close(fd);
    return result;
  }
  result.stream = stream;
  if (status.st_size >= 0) result.size = static_cast<std::uint64_t>(status.st_size);
  return result;
}

bool Platform_FindFiles(const char *pattern, FindVisitor visit, void *context) {
  std::size_t directoryLength = Platform_DirectoryPartLength(pattern);
  const char *mask = pattern + directoryLength;

  char *directoryPath = static_cast<char *>(Mem_Malloc(directoryLength + 2));
  if (directoryPath == nullptr) return false;
  if (directoryLength == 0) {
    std::strcpy(directoryPath, ".");
  } else {
    std::memcpy(directoryPath, pattern, directoryLength);
    directoryPath[directoryLength] = '\0';
  }
  char *fnmatchPattern = MaskToFnmatchPattern(mask);
  DIR *directory = fnmatchPattern != nullptr ? opendir(directoryPath) : nullptr;
  Mem_Free(directoryPath);
  if (directory == nullptr) {
    Mem_Free(fnmatchPattern);
    return false;
  }

  bool found = false;
  while (const dirent *entry = readdir(directory)) {
    if (fnmatch(fnmatchPattern, entry->d_name, 0) != 0) continue;
    found = true;
    if (!visit(context, entry->d_name, IsDirectoryEntry(directory, entry))) break;
  }
  closedir(directory);
  Mem_Free(fnmatchPattern);
  return found;
}

}  // namespace kivdict
