#pragma once
// The runtime of asynchronous commands: a pool with one worker per logical processor, created on
// the first spawn and kept until the process ends. Tasks run detached; nobody waits for them.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::commands {

// A move-only piece of work.
class Task {
 public:
  template <typename F>
  explicit Task(F f) : body_(std::make_unique<Body<F>>(std::move(f))) {}
  void operator()() { body_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Body : Base {
    explicit Body(F f) : f(std::move(f)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> body_;
};

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // The process-wide runtime, created on first use.
  static TaskRuntime& shared();

  void spawn(Task task);
  std::size_t worker_count() const { return workers_.size(); }

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Runs its tasks one at a time on a runtime, in the order they were posted.
class Strand {
 public:
  explicit Strand(TaskRuntime& runtime) : runtime_(runtime) {}
  void post(Task task);

 private:
  void drain();
  TaskRuntime& runtime_;
  std::mutex mutex_;
  std::deque<Task> queue_;
  bool running_ = false;
};

}  // namespace quorvane::commands
