#pragma once
// Test double of the input injector: records every operation as a line of text and can be
// told to fail any of them.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/input_injector.h"

namespace quorvane::platform {

class RecordingInjectorFactory : public InputInjectorFactory {
 public:
  struct Config {
    DisplaySize display{1920, 1080};
    std::string fail_create{};  // non-empty: create() fails with this text
    std::string fail_size{};    // non-empty: primary_display_size() fails
    std::string fail_move{};    // non-empty: move_pointer() fails
    std::string fail_input{};   // non-empty: click, scroll and key operations fail
  };

  RecordingInjectorFactory() = default;
  explicit RecordingInjectorFactory(Config config) : config_(std::move(config)) {}
  ~RecordingInjectorFactory() override { wait_for_holds(); }

  Result<std::unique_ptr<InputInjector>> create() override;

  // "size", "move 10 20", "click left", "scroll -2", "key enter", "type a", "type ж";
  // "release" when an injector is destroyed.
  std::vector<std::string> log() const;
  void clear_log();
  Config& config() { return config_; }
  int live_injectors() const;

 private:
  friend class RecordingInjector;
  void record(std::string line);
  Config config_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  int live_ = 0;
};

}  // namespace quorvane::platform
