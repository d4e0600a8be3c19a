/*
 * Appends a copy of each message to one list under a mutex, in order of arrival, for a test to
 * read back.
 */
#pragma once
// Test support: a PageChannel that records what it was sent.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "shell/services/page_channel.h"

namespace quorvane::shell::services::testing_support {

class RecordingChannel : public PageChannel {
 public:
  struct Sent {
    std::string webview;
    std::int64_t id;
    nlohmann::json message;
  };
  void send(const ChannelRef& channel, const nlohmann::json& message) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({channel.webview, channel.id, message});
  }
  // Returns a copy, so the caller can walk it without the lock while further sends go on.
  std::vector<Sent> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::vector<Sent> sent_;
};

}  // namespace quorvane::shell::services::testing_support
