#include "tools/piece_worker.h"

#include <system_error>
#include <utility>

namespace kivdict::tool {
namespace {

// The bytes of pieces the queue holds at most (a piece larger than this is
// taken alone): 32 of the loader's 64 KiB reads, enough to ride out the
// worker's slower records and small beside any file worth a thread.
constexpr std::size_t kQueueBytes = std::size_t{2} << 20;

}  // namespace

PieceWorker::PieceWorker(Consume consume, bool threaded) : consume_(std::move(consume)) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error &) {
    // No thread: everything runs on the caller's.
  }
}

PieceWorker::~PieceWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void PieceWorker::Add(std::string_view bytes) {
  if (!threaded()) {
    consume_(bytes);
    return;
  }
  Item item;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] {
      return failure_ || queuedBytes_ == 0 || queuedBytes_ + bytes.size() <= kQueueBytes;
    });
    ThrowIfFailed();
    if (!spare_.empty()) {
      item.bytes = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  item.bytes.assign(bytes.data(), bytes.size());
  Enqueue(std::move(item));
}

void PieceWorker::Run(Task task) {
  if (!threaded()) {
    task();
    return;
  }
  Item item;
  item.task = std::move(task);
  Enqueue(std::move(item));
}

void PieceWorker::Enqueue(Item item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ThrowIfFailed();
    queuedBytes_ += item.bytes.size();
    queue_.push_back(std::move(item));
  }
  work_.notify_one();
}

void PieceWorker::Wait() {
  if (!threaded()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return failure_ || (queue_.empty() && !busy_); });
  ThrowIfFailed();
}

void PieceWorker::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

void PieceWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped, with nothing left to run
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      if (item.task) {
        item.task();
      } else {
        consume_(item.bytes);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    queuedBytes_ -= item.bytes.size();
    if (!item.task) spare_.push_back(std::move(item.bytes));
    if (failure) {
      failure_ = failure;
      queue_.clear();
      queuedBytes_ = 0;
    }
    room_.notify_all();
    if (failure_) {
      // Nothing more runs; the caller hears why from its next call.
      work_.wait(lock, [&] { return stop_; });
      return;
    }
  }
}

}  // namespace kivdict::tool
