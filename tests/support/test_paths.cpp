/*
 * Locates the test sources, reads files back, and gives a running test its own directory under the
 * system's temporary directory, which the destructor removes with its contents.
 */
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace kivdict::test {

std::string SourceDir() { return KIVDICT_TEST_SOURCE_DIR; }

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  std::random_device rd;
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("scratch");
  // Parameterised tests have slashes in their names; replacing them keeps the directory name a
  // single path component: Suite.Reads/0 becomes Suite.Reads_0.
  for (char &c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  fs::path base = fs::temp_directory_path() / "kivdict-tests";
  fs::create_directories(base);
  fs::path dir;
  do {
    dir = base / (name + "-" + std::to_string(rd()));
  } while (fs::exists(dir));
  fs::create_directories(dir);
  path_ = dir.string();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing filesystem_error, which must
  // not leave a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::File(const std::string &name) const { return path_ + "/" + name; }

std::string ReadFileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kivdict::test
