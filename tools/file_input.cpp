/*
 * Turns paths and descriptors into bytes in memory. The functions that fill a string go through
 * one loop, ReadUpTo, which differs between them only in its limit and its observer; InputFile
 * instead hands its caller one read at a time. Decrypting builds on the whole-file read, so its
 * failures carry that function's message. InputFile keeps its descriptor until destruction, while
 * the free functions close theirs before returning.
 */
#include "tools/file_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "source/dict_source.h"
#include "tools/os.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;

// Reads into bytes until it holds limit bytes or the file ends.
bool ReadUpTo(int fd, std::string &bytes, std::size_t limit, int *error,
              const ReadObserver &observe) {
  char buffer[kPiece];
  // The limit counts what bytes already held. With a limit of 100000, an empty string and full
  // reads, the pieces are 65536 and 34464 bytes. A short read only goes round again; 0 alone means
  // the end.
  while (bytes.size() < limit) {
    const long got = Os_Read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()), error);
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The piece points into the local buffer, which the next read overwrites, so an observer must
    // copy what it keeps.
    if (observe && !observe(std::string_view(buffer, static_cast<std::size_t>(got)), bytes.size())) {
      *error = 0;
      return false;
    }
  }
  return true;
}

}  // namespace

InputFile::~InputFile() {
  // Descriptor 0 is standard input, which is not this object's to close, and -1 means nothing was
  // opened.
  if (fd_ > 0) Os_Close(fd_);
}

bool InputFile::Open(const std::string &path, std::string *problem) {
  name_ = path == "-" ? "<stdin>" : path;
  if (path == "-") {
    fd_ = 0;
  } else {
    fd_ = Os_OpenForReading(path);
    if (fd_ < 0 && errno == EISDIR) {
      *problem = "cannot read " + Quote(name_) + ": it is a directory";
      return false;
    }
    if (fd_ < 0) {
      *problem = "cannot open " + Quote(path) + ": " + Os_ErrorText(errno);
      return false;
    }
  }
  // POSIX lets a directory be opened for reading, so the EISDIR test above is not enough. On this
  // failure fd_ stays set and the destructor closes it.
  const OsFileStatus status = Os_StatusOfDescriptor(fd_);
  if (status.kind == OsFileKind::kDirectory) {
    *problem = "cannot read " + Quote(name_) + ": it is a directory";
    return false;
  }
  identity_ = status.identity;
  return true;
}

long InputFile::ReadSome(char *buffer, std::size_t size, int *error) {
  return Os_Read(fd_, buffer, size, error);
}

bool ReadDescriptor(int fd, std::string &bytes, int *error, const ReadObserver &observe) {
  return ReadUpTo(fd, bytes, std::string().max_size(), error, observe);
}

std::optional<std::string> ReadWholeFile(const std::string &path, std::string *problem) {
  const int fd = Os_OpenForReading(path);
  if (fd < 0) {
    *problem = errno == EISDIR ? "cannot read " + Quote(path) + ": it is a directory"
                               : "cannot open " + Quote(path) + ": " + Os_ErrorText(errno);
    return std::nullopt;
  }
  std::string bytes;
  const OsFileStatus status = Os_StatusOfDescriptor(fd);
  if (status.kind == OsFileKind::kDirectory) {
    Os_Close(fd);
    *problem = "cannot read " + Quote(path) + ": it is a directory";
    return std::nullopt;
  }
  // The size is only a hint that saves reallocations; the loop still reads to the real end if the
  // file has grown.
  if (status.kind == OsFileKind::kRegular && status.size > 0) {
    bytes.reserve(static_cast<std::size_t>(status.size));
  }
  int error = 0;
  const bool read = ReadDescriptor(fd, bytes, &error);
  Os_Close(fd);
  if (!read) {
    *problem = "cannot read " + Quote(path) + ": " + Os_ErrorText(error) + " (at byte " +
               std::to_string(bytes.size()) + ")";
    return std::nullopt;
  }
  return bytes;
}

std::string ReadFirstBytes(const std::string &path, std::size_t count) {
  std::string bytes;
  const int fd = Os_OpenForReading(path);
  if (fd < 0) return bytes;
  int error = 0;
  // A failed read drops the part already read, so a caller gets a true beginning or nothing.
  if (!ReadUpTo(fd, bytes, count, &error, {})) bytes.clear();
  Os_Close(fd);
  return bytes;
}

std::optional<std::string> ReadDecryptedBlocks(const std::string &path, std::string *problem) {
  std::optional<std::string> bytes = ReadWholeFile(path, problem);
  if (!bytes) return std::nullopt;
  // Rounds down to whole blocks: with blocks of 16, 100 bytes would become 96.
  bytes->resize(bytes->size() - bytes->size() % format::kBlockSize);
  if (!DictSource_DecryptInPlace(*bytes)) {
    *problem = "the cipher cannot be set up";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kivdict::tool
