// Reading an open file, on every platform: the C library's fread, with
// ferror and errno to tell a read error from the end of the file, and the
// test seam that makes reads fail after a given number of bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace kivdict {
namespace {

int failError = 0;                // 0: reads fail only when the system says so
std::uint64_t failBytesLeft = 0;  // what reads may still deliver before they fail

}  // namespace

std::size_t Platform_ReadFile(std::FILE *stream, void *buffer, std::size_t size, int *error) {
  *error = 0;
  std::size_t wanted = size;
  if (failError != 0 && failBytesLeft < wanted) wanted = static_cast<std::size_t>(failBytesLeft);
  if (wanted == 0) {
    if (size != 0) *error = failError;
    return 0;
  }
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, wanted, stream);
  if (failError != 0) failBytesLeft -= got;
  if (got < wanted) {
    // A read error that leaves errno unset still is one.
    if (std::ferror(stream)) *error = errno != 0 ? errno : EIO;
    return got;
  }
  if (got < size) *error = failError;
  return got;
}

void Platform_FailReadsAfter(std::uint64_t bytes, int error) {
  failError = error;
  failBytesLeft = error != 0 ? bytes : 0;
}

}  // namespace kivdict
