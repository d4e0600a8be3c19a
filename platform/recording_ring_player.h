#pragma once
// Test double of the ring player: records starts and stops; can be told that no output opens.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ring_player.h"

namespace quorvane::platform {

class RecordingRingPlayer : public RingPlayer {
 public:
  ~RecordingRingPlayer() override { wait_for_holds(); }

  bool start_loop(const std::filesystem::path& wav) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("start " + wav.string());
    return output_available;
  }
  void stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("stop");
  }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // False: start_loop answers that no sound output can be opened. Set before sharing.
  bool output_available = true;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace quorvane::platform
