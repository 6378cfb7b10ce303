#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

// Hands batches from one producing thread to one consuming thread, holding at most a few, so
// the producer waits when it runs ahead. The producer ends with close() (with what stopped it,
// if anything); the consumer may give up with cancel(), after which push() refuses.
// Batches the consumer is done with travel back and are freed by the producer: memory given
// back on the thread that allocated it is far cheaper than on another.
template <typename T>
class BatchQueue {
 public:
  explicit BatchQueue(int capacity) : capacity_(capacity) {}

  // False when the consumer gave up: the producer is to stop.
  bool push(std::vector<T> batch) {
    std::deque<std::vector<T>> spent;  // freed here, once the lock is let go
    std::unique_lock lock(mutex_);
    roomLeft_.wait(lock, [&] { return cancelled_ || int(batches_.size()) < capacity_; });
    if (cancelled_) return false;
    batches_.push_back(std::move(batch));
    spent.swap(spent_);
    arrived_.notify_one();
    return true;
  }

  void close(std::exception_ptr error = nullptr) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    error_ = std::move(error);
    arrived_.notify_one();
  }

  // The next batch, in place of the one batch held, which goes back to the producer; false
  // once the producer closed and every batch was taken.
  bool pop(std::vector<T>& batch) {
    std::unique_lock lock(mutex_);
    if (!batch.empty()) spent_.push_back(std::exchange(batch, {}));
    arrived_.wait(lock, [&] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    roomLeft_.notify_one();
    return true;
  }

  // The batches waiting to be taken.
  int size() const {
    std::lock_guard lock(mutex_);
    return int(batches_.size());
  }

  // What stopped the producer, after pop() returned false; null when it reached its end.
  std::exception_ptr error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    batches_.clear();
    roomLeft_.notify_one();
  }

 private:
  const int capacity_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable roomLeft_;
  std::deque<std::vector<T>> batches_;
  std::deque<std::vector<T>> spent_;
  bool closed_ = false;
  bool cancelled_ = false;
  std::exception_ptr error_;
};
