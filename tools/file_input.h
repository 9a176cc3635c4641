// Reading the files the tool looks at, one way: read(2) in 64 KiB pieces
// until the end, EINTR retried, a failure told with the system's reason and
// the byte where it happened.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/file_output.h"

namespace kivdict::tool {

// An input the tool reads from start to end: a named file, or standard input
// for "-".
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  ~InputFile();

  // False with *problem set (what failed, the name and the system's reason)
  // when it cannot be opened or is a directory.
  bool Open(const std::string &path, std::string *problem);

  // Reads up to size bytes into buffer, EINTR retried: the count read, 0 at
  // the end, -1 with *error set to the errno of a failed read.
  long ReadSome(char *buffer, std::size_t size, int *error);

  // "<stdin>" for standard input, else the path as given.
  const std::string &name() const { return name_; }
  const FileIdentity &identity() const { return identity_; }

 private:
  int fd_ = -1;
  std::string name_;
  FileIdentity identity_;
};

// Hears each piece as it is appended, and the size so far; false stops the
// reading.
using ReadObserver = std::function<bool(std::string_view piece, std::size_t size)>;

// Appends everything left on fd to bytes, telling observe (when given) of
// each piece; false with *error set to the errno of a failed read, or to 0
// when observe stopped it.
bool ReadDescriptor(int fd, std::string &bytes, int *error, const ReadObserver &observe = {});

// The whole contents of the file at path; nullopt with *problem set (what
// failed, the path and the system's reason) when it cannot be read, a
// directory included.
std::optional<std::string> ReadWholeFile(const std::string &path, std::string *problem);

// The first count bytes of the file at path (fewer when it is shorter; empty
// when it cannot be read).
std::string ReadFirstBytes(const std::string &path, std::size_t count);

// The whole blocks of the file at path, decrypted (a last partial block is
// left out, as the loader leaves it); nullopt with *problem set when it
// cannot be read.
std::optional<std::string> ReadDecryptedBlocks(const std::string &path, std::string *problem);

}  // namespace kivdict::tool
