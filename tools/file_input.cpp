#include "tools/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "source/dict_source.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;

// Reads into bytes until it holds limit bytes or the file ends.
bool ReadUpTo(int fd, std::string &bytes, std::size_t limit, int *error,
              const ReadObserver &observe) {
  char buffer[kPiece];
  while (bytes.size() < limit) {
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (observe && !observe(std::string_view(buffer, static_cast<std::size_t>(got)), bytes.size())) {
      *error = 0;
      return false;
    }
  }
  return true;
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ > 0) ::close(fd_);
}

bool InputFile::Open(const std::string &path, std::string *problem) {
  name_ = path == "-" ? "<stdin>" : path;
  if (path == "-") {
    fd_ = 0;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *problem = "cannot open " + Quote(path) + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    *problem = "cannot read " + Quote(name_) + ": it is a directory";
    return false;
  }
  identity_ = File_IdentityOfDescriptor(fd_);
  return true;
}

long InputFile::ReadSome(char *buffer, std::size_t size, int *error) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *error = errno;
    return static_cast<long>(got);
  }
}

bool ReadDescriptor(int fd, std::string &bytes, int *error, const ReadObserver &observe) {
  return ReadUpTo(fd, bytes, std::string().max_size(), error, observe);
}

std::optional<std::string> ReadWholeFile(const std::string &path, std::string *problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot open " + Quote(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      *problem = "cannot read " + Quote(path) + ": it is a directory";
      return std::nullopt;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  int error = 0;
  const bool read = ReadDescriptor(fd, bytes, &error);
  ::close(fd);
  if (!read) {
    *problem = "cannot read " + Quote(path) + ": " + std::strerror(error) + " (at byte " +
               std::to_string(bytes.size()) + ")";
    return std::nullopt;
  }
  return bytes;
}

std::string ReadFirstBytes(const std::string &path, std::size_t count) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  int error = 0;
  if (!ReadUpTo(fd, bytes, count, &error, {})) bytes.clear();
  ::close(fd);
  return bytes;
}

std::optional<std::string> ReadDecryptedBlocks(const std::string &path, std::string *problem) {
  std::optional<std::string> bytes = ReadWholeFile(path, problem);
  if (!bytes) return std::nullopt;
  bytes->resize(bytes->size() - bytes->size() % format::kBlockSize);
  if (!DictSource_DecryptInPlace(*bytes)) {
    *problem = "the cipher cannot be set up";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kivdict::tool
