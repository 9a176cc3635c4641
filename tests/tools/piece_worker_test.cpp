// The worker beside the loading thread: pieces and tasks run in the order
// given, each piece as it was when given (the caller reuses its buffer), a
// piece larger than the queue included; a failure reaches the caller.
#include "tools/piece_worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kivdict::test {
namespace {

using tool::PieceWorker;

TEST(PieceWorker, RunsPiecesAndTasksInOrderThreadedOrNot) {
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "inline");
    std::string heard, expected;
    PieceWorker worker([&](std::string_view bytes) { heard.append(bytes); }, threaded);
    EXPECT_EQ(worker.threaded(), threaded);
    std::string buffer;
    for (int i = 0; i < 3000; ++i) {
      // Sizes from 0 to beyond the queue's bound, in one reused buffer.
      const std::size_t size = i % 500 == 499 ? (std::size_t{3} << 20) : (i * 37) % 5000;
      buffer.assign(size, static_cast<char>('a' + i % 26));
      worker.Add(buffer);
      expected += buffer;
      buffer.assign(buffer.size(), '!');
      if (i % 100 == 0) {
        const std::string mark = "<" + std::to_string(i) + ">";
        worker.Run([&heard, mark] { heard += mark; });
        expected += mark;
      }
    }
    worker.Wait();
    EXPECT_TRUE(heard == expected);  // not printed: megabytes
    EXPECT_EQ(heard.size(), expected.size());
  }
}

TEST(PieceWorker, AFailureOfTheWorkerReachesTheCaller) {
  int after = 0;
  PieceWorker worker([&](std::string_view bytes) {
    if (bytes == "bad") throw std::runtime_error("no memory");
    ++after;
  });
  ASSERT_TRUE(worker.threaded());
  worker.Add("good");
  worker.Add("bad");
  EXPECT_THROW(worker.Wait(), std::runtime_error);
  // Nothing runs after the failure, and every later call says so.
  EXPECT_THROW(worker.Add("good"), std::runtime_error);
  EXPECT_THROW(worker.Run([] {}), std::runtime_error);
  EXPECT_THROW(worker.Wait(), std::runtime_error);
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace kivdict::test
