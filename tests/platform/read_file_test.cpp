// Reading an open file: the end of the file is no error, a read error
// carries the system's errno value, and the seam makes reads fail after a
// chosen number of bytes, for good, until it is turned off.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

class PlatformReadFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Platform_FailReadsAfter(0, 0);
    if (stream_ != nullptr) std::fclose(stream_);
  }

  // An unbuffered stream (as the block reader reads) over a file of size
  // bytes 0, 1, 2, ...
  std::FILE *Open(std::size_t size) {
    const std::string path = dir_.File("bytes");
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i));
    out.close();
    stream_ = std::fopen(path.c_str(), "rb");
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
    return stream_;
  }

  // Reads up to size bytes and checks that they are the file's bytes from
  // the offset at, which then moves behind them.
  std::size_t Read(std::size_t size, int *error) {
    unsigned char buffer[256] = {};
    const std::size_t got = Platform_ReadFile(stream_, buffer, size, error);
    for (std::size_t i = 0; i < got; ++i) {
      EXPECT_EQ(buffer[i], static_cast<unsigned char>(at_ + i)) << "byte " << at_ + i;
    }
    at_ += got;
    return got;
  }

  test::ScratchDir dir_;
  std::FILE *stream_ = nullptr;
  std::size_t at_ = 0;
};

TEST_F(PlatformReadFileTest, TheEndOfTheFileIsNoError) {
  ASSERT_NE(Open(100), nullptr);
  int error = -1;
  EXPECT_EQ(Read(64, &error), 64u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(64, &error), 36u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(64, &error), 0u);
  EXPECT_EQ(error, 0);
}

TEST_F(PlatformReadFileTest, TheSeamFailsEveryReadAfterItsBytes) {
  ASSERT_NE(Open(200), nullptr);
  int error = 0;
  Platform_FailReadsAfter(40, EIO);
  EXPECT_EQ(Read(32, &error), 32u);
  EXPECT_EQ(error, 0);
  // The read that reaches the failure delivers the bytes before it.
  EXPECT_EQ(Read(32, &error), 8u);
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(Read(32, &error), 0u);
  EXPECT_EQ(error, EIO);

  // Turned off, reads go on where the stream stands.
  Platform_FailReadsAfter(0, 0);
  EXPECT_EQ(Read(60, &error), 60u);
  EXPECT_EQ(error, 0);

  // No bytes: the next read fails at once, with the error given.
  Platform_FailReadsAfter(0, EACCES);
  EXPECT_EQ(Read(16, &error), 0u);
  EXPECT_EQ(error, EACCES);

  // A failure behind the end of the file: the end comes first.
  Platform_FailReadsAfter(1000, EIO);
  EXPECT_EQ(Read(200, &error), 100u);
  EXPECT_EQ(error, 0);
}

#if defined(__linux__)
TEST_F(PlatformReadFileTest, ASystemReadErrorGivesItsErrno) {
  // A regular file of size 0 to stat whose read at offset 0 fails: this
  // process has nothing mapped at address 0.
  stream_ = std::fopen("/proc/self/mem", "rb");
  if (stream_ == nullptr) GTEST_SKIP() << "/proc/self/mem cannot be opened";
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  unsigned char buffer[16];
  int error = 0;
  const std::size_t got = Platform_ReadFile(stream_, buffer, sizeof buffer, &error);
  if (got != 0 || error == 0) GTEST_SKIP() << "reading /proc/self/mem at offset 0 does not fail";
  EXPECT_EQ(error, EIO);
}
#endif

}  // namespace
}  // namespace kivdict
