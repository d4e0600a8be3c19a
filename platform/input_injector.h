#pragma once
// Synthetic mouse and keyboard input on the primary display.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/in_use.h"
#include "platform/result.h"

namespace quorvane::platform {

enum class MouseButton { left, right };

enum class NamedKey { space, tab, enter, escape, del, backspace, arrow_up, arrow_down, arrow_left, arrow_right };

struct DisplaySize {
  int width = 0;
  int height = 0;
};

// One injector serves one remote input event. Destroying it releases every key and button it
// still holds pressed.
class InputInjector {
 public:
  virtual ~InputInjector() = default;
  // Size of the primary display in pixels; an error when the system reports a zero side.
  virtual Result<DisplaySize> primary_display_size() = 0;
  // (0, 0) is the top-left pixel of the primary display.
  virtual Status move_pointer(int px, int py) = 0;
  // Press and release at the pointer's position.
  virtual Status click(MouseButton button) = 0;
  // Positive steps turn the wheel toward the user (content scrolls down), negative away.
  virtual Status scroll_vertical(int steps) = 0;
  virtual Status key_click(NamedKey key) = 0;
  // Types one character of the basic multilingual plane (no control character), whatever the
  // keyboard's layouts.
  virtual Status type_character(char32_t c) = 0;

  // Asked while the injector waits before it injects (a key code for a character): once it
  // answers false, the input is dropped uninjected with an error.
  void go_on_while(std::function<bool()> wanted) { wanted_ = std::move(wanted); }

 protected:
  bool wanted() const { return !wanted_ || wanted_(); }

 private:
  std::function<bool()> wanted_;
};

class InputInjectorFactory {
 public:
  virtual ~InputInjectorFactory() = default;
  // A fresh injector with default settings, or the backend's error text.
  virtual Result<std::unique_ptr<InputInjector>> create() = 0;

  // Taken by every piece of work that will use this factory later from another thread, and
  // dropped when that work is done (its turn came and went, or it was dropped). The character
  // the work will type, if any, counts among the characters waiting meanwhile.
  class Turn {
   public:
    Turn(Turn&& other) noexcept
        : factory_(std::exchange(other.factory_, nullptr)), at_(other.at_), hold_(std::move(other.hold_)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (factory_) factory_->unmark(at_);
    }

   private:
    friend class InputInjectorFactory;
    Turn(InputInjectorFactory* factory, std::list<char32_t>::iterator at, InUse::Hold hold)
        : factory_(factory), at_(at), hold_(std::move(hold)) {}
    InputInjectorFactory* factory_;  // set while a character is marked
    std::list<char32_t>::iterator at_;
    InUse::Hold hold_;  // dropped after the mark
  };
  Turn turn(std::optional<char32_t> typed) {
    InUse::Hold hold = in_use_.hold();
    if (!typed) return Turn(nullptr, {}, std::move(hold));
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    return Turn(this, waiting_.insert(waiting_.end(), *typed), std::move(hold));
  }

 protected:
  // Every implementation's destructor calls this first: the factory outlives every turn.
  void wait_for_holds() { in_use_.wait_unheld(); }

  // The characters of the turns not yet over, in the order they were taken: the one being typed
  // first, then those waiting after it.
  std::vector<char32_t> waiting() const {
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    return {waiting_.begin(), waiting_.end()};
  }

 private:
  void unmark(std::list<char32_t>::iterator at) {
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    waiting_.erase(at);
  }

  InUse in_use_;
  mutable std::mutex waiting_mutex_;
  std::list<char32_t> waiting_;
};

}  // namespace quorvane::platform
