// A thread of the tool's own beside the library's loading thread: check and
// dump read a file strictly, and write it, while the library loads it, and
// the loader hands its plaintext over on the thread that loads. The worker
// takes copies of those pieces and tasks in one queue and runs them in the
// order they came, one at a time, so that what it computes is what the
// loading thread would have computed in their place. The queue holds a
// bounded number of bytes: the loading thread waits while it is full. When
// no thread can be started, or when told to, everything runs at once on the
// caller's thread instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivdict::tool {

class PieceWorker {
 public:
  using Consume = std::function<void(std::string_view bytes)>;
  using Task = std::function<void()>;

  // consume hears each piece given to Add. threaded false: no thread.
  explicit PieceWorker(Consume consume, bool threaded = true);
  // Runs what is queued, then ends the thread (an exception of the worker's
  // is dropped here: call Wait to hear it).
  ~PieceWorker();
  PieceWorker(const PieceWorker &) = delete;
  PieceWorker &operator=(const PieceWorker &) = delete;

  // A copy of bytes for consume, after everything given before.
  void Add(std::string_view bytes);
  // task, after everything given before.
  void Run(Task task);
  // Returns once everything given so far has run; rethrows the first
  // exception that consume or a task threw (after which the worker runs
  // nothing more). Add and Run rethrow it as well.
  void Wait();
  bool threaded() const { return thread_.joinable(); }

 private:
  struct Item {
    std::string bytes;  // for consume, when task is empty
    Task task;
  };

  void Loop();
  void Enqueue(Item item);
  void ThrowIfFailed();

  Consume consume_;
  std::mutex mutex_;
  std::condition_variable work_;   // the worker waits for items or the end
  std::condition_variable room_;   // the caller waits for room, or for the queue to empty
  std::deque<Item> queue_;
  std::vector<std::string> spare_;  // buffers of pieces consumed, to be reused
  std::size_t queuedBytes_ = 0;
  bool busy_ = false;   // the worker runs an item taken from the queue
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace kivdict::tool
