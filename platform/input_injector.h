#pragma once
// Synthetic mouse and keyboard input on the primary display.
#include <memory>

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
};

class InputInjectorFactory {
 public:
  virtual ~InputInjectorFactory() = default;
  // A fresh injector with default settings, or the backend's error text.
  virtual Result<std::unique_ptr<InputInjector>> create() = 0;

  // Taken by every piece of work that will use this factory later from another thread, and
  // dropped when that work is done.
  InUse::Hold hold() { return in_use_.hold(); }

 protected:
  // Every implementation's destructor calls this first: the factory outlives every hold.
  void wait_for_holds() { in_use_.wait_unheld(); }

 private:
  InUse in_use_;
};

}  // namespace quorvane::platform
