// Paths of the test tree, a scratch directory per test, and reading a
// file's bytes back.
#pragma once

#include <string>

namespace kivdict::test {

// The source directory of the tests (tests/).
std::string SourceDir();
// A fresh, empty directory for the running test, removed when the returned
// object is destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string &name) const;

 private:
  std::string path_;
};

// The whole contents of the file at path; empty when it cannot be read.
std::string ReadFileText(const std::string &path);

}  // namespace kivdict::test
