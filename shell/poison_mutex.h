#pragma once
// A mutex around a value that marks itself poisoned when an exception leaves a critical
// section; later users see the mark and decide what to answer.
#include <exception>
#include <mutex>
#include <utility>

namespace quorvane::shell {

template <typename T>
class PoisonMutex {
 public:
  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}

  class Guard {
   public:
    Guard(Guard&&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > entry_exceptions_) owner_.poisoned_ = true;
    }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }
    // True when an earlier holder left by an exception; the value may be half-updated.
    bool poisoned() const { return owner_.poisoned_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(owner), lock_(owner.mutex_), entry_exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex& owner_;
    std::unique_lock<std::mutex> lock_;
    int entry_exceptions_;
  };

  Guard lock() { return Guard(*this); }

  bool is_poisoned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace quorvane::shell
