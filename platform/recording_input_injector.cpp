/*
 * Hands out injectors that write what they are asked to do into their factory's log instead of
 * touching the desktop. Clicks, scrolls and keys go through input, which either fails with the
 * configured text or adds a line; size and move have failure texts of their own. The log and the
 * count of live injectors sit in the factory under mutex_, and injectors write there even while
 * being destroyed, so the factory must outlive them.
 */
#include "platform/recording_input_injector.h"

#include <array>

#include "platform/utf8.h"

namespace quorvane::platform {

namespace {

// Indexed by the numeric value of NamedKey, so the names must follow that enum's order and cover
// each of its values.
constexpr std::array<const char*, 10> kKeyNames{"space",     "tab", "enter", "escape", "delete",
                                                "backspace", "up",  "down",  "left",   "right"};

}  // namespace

class RecordingInjector : public InputInjector {
 public:
  explicit RecordingInjector(RecordingInjectorFactory& owner) : owner_(owner) {}
  ~RecordingInjector() override {
    // record takes mutex_ itself and std::mutex is not recursive, so this has to come before the
    // lock below.
    owner_.record("release");
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    --owner_.live_;
  }

  Result<DisplaySize> primary_display_size() override {
    // Logged before the failure check, so a size query that fails still leaves a line; a failed
    // move or input leaves none.
    owner_.record("size");
    if (!owner_.config_.fail_size.empty()) return Result<DisplaySize>::failure(owner_.config_.fail_size);
    return Result<DisplaySize>::success(owner_.config_.display);
  }
  Status move_pointer(int px, int py) override {
    if (!owner_.config_.fail_move.empty()) return Status::failure(owner_.config_.fail_move);
    owner_.record("move " + std::to_string(px) + " " + std::to_string(py));
    return Status::success();
  }
  Status click(MouseButton button) override {
    // Any button other than left is logged as right.
    return input(std::string("click ") + (button == MouseButton::left ? "left" : "right"));
  }
  Status scroll_vertical(int steps) override { return input("scroll " + std::to_string(steps)); }
  Status key_click(NamedKey key) override { return input(std::string("key ") + kKeyNames[static_cast<int>(key)]); }
  Status type_character(char32_t c) override { return input("type " + utf8_of(c)); }

 private:
  Status input(std::string line) {
    if (!owner_.config_.fail_input.empty()) return Status::failure(owner_.config_.fail_input);
    owner_.record(std::move(line));
    return Status::success();
  }
  RecordingInjectorFactory& owner_;
};

Result<std::unique_ptr<InputInjector>> RecordingInjectorFactory::create() {
  if (!config_.fail_create.empty()) return Result<std::unique_ptr<InputInjector>>::failure(config_.fail_create);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Paired with the decrement in the injector's destructor; a create told to fail returns above
    // and counts nothing.
    ++live_;
  }
  return Result<std::unique_ptr<InputInjector>>::success(std::make_unique<RecordingInjector>(*this));
}

std::vector<std::string> RecordingInjectorFactory::log() const {
  // The copy is made under the lock, so later records do not change what the caller holds.
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void RecordingInjectorFactory::clear_log() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

int RecordingInjectorFactory::live_injectors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

void RecordingInjectorFactory::record(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(std::move(line));
}

}  // namespace quorvane::platform
