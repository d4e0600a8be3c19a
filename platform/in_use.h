#pragma once
// Keeps an adapter that other threads reach by reference alive for as long as they need it:
// every piece of work that will call the adapter later takes a hold first, and the adapter's
// destructor waits until the last hold is dropped.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace quorvane::platform {

class InUse {
 public:
  class Hold {
   public:
    Hold(Hold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (owner_) owner_->release();
    }

   private:
    friend class InUse;
    explicit Hold(InUse* owner) : owner_(owner) {}
    InUse* owner_;
  };

  InUse() = default;
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

  Hold hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++holds_;
    return Hold(this);
  }

  // Blocks until no hold is left.
  void wait_unheld() {
    std::unique_lock<std::mutex> lock(mutex_);
    unheld_.wait(lock, [this] { return holds_ == 0; });
  }

 private:
  void release() {
    // Notified under the lock, so the waiter cannot destroy this object before we are done.
    std::lock_guard<std::mutex> lock(mutex_);
    if (--holds_ == 0) unheld_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable unheld_;
  std::size_t holds_ = 0;
};

}  // namespace quorvane::platform
