/*
 * Runs detached tasks on a fixed pool of workers sharing one locked queue. A strand keeps its own
 * queue and occupies at most one worker at a time, which gives its tasks their order. Tasks run
 * with the lock released, so they may spawn or post more work.
 */
#include "commands/task_runtime.h"

#include <algorithm>

namespace quorvane::commands {

TaskRuntime::TaskRuntime(std::size_t workers) {
  // hardware_concurrency() may return 0, and a pool without workers would never run a task.
  workers = std::max<std::size_t>(1, workers);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

TaskRuntime& TaskRuntime::shared() {
  // Never destroyed: detached tasks may still run while the process exits.
  static TaskRuntime* runtime = new TaskRuntime(std::thread::hardware_concurrency());
  return *runtime;
}

void TaskRuntime::spawn(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskRuntime::work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Even when stopping, a worker leaves only once the queue is empty.
    if (queue_.empty()) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // A task answers its own failures; nothing may end the worker.
    try {
      task();
    } catch (...) {
    }
  }
}

void Strand::post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
    if (running_) return;
    running_ = true;
  }
  runtime_.spawn(Task([this] { drain(); }));
}

void Strand::drain() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty()) {
      // Cleared under the lock that saw the empty queue, so a later post() starts a new drain.
      running_ = false;
      return;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
  }
}

}  // namespace quorvane::commands
