#include "platform/xtest_input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
// Xlib defines Status as a macro; the name is ours below.
#undef Status

#include <optional>
#include <string>
#include <vector>

namespace quorvane::platform {

namespace {

constexpr unsigned kLeftButton = 1;
constexpr unsigned kRightButton = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

// X errors are reported asynchronously; collect them only while our own requests are flushed,
// then give the previous handler back.
thread_local std::string* pending_error = nullptr;

int record_error(Display* display, XErrorEvent* event) {
  if (pending_error && pending_error->empty()) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    *pending_error = std::string("X server refused the input: ") + text;
  }
  return 0;
}

Status sync(Display* display) {
  std::string error;
  pending_error = &error;
  auto previous = XSetErrorHandler(record_error);
  XSync(display, False);
  XSetErrorHandler(previous);
  pending_error = nullptr;
  if (!error.empty()) return Status::failure(error);
  return Status::success();
}

KeySym named_keysym(NamedKey key) {
  switch (key) {
    case NamedKey::space:
      return XK_space;
    case NamedKey::tab:
      return XK_Tab;
    case NamedKey::enter:
      return XK_Return;
    case NamedKey::escape:
      return XK_Escape;
    case NamedKey::del:
      return XK_Delete;
    case NamedKey::backspace:
      return XK_BackSpace;
    case NamedKey::arrow_up:
      return XK_Up;
    case NamedKey::arrow_down:
      return XK_Down;
    case NamedKey::arrow_left:
      return XK_Left;
    case NamedKey::arrow_right:
      return XK_Right;
  }
  return NoSymbol;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The primary monitor from RandR; the whole screen when RandR names none.
Geometry primary_geometry(Display* display) {
  const int screen = DefaultScreen(display);
  Geometry whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  if (!monitors) return whole;
  Geometry found = whole;
  for (int i = 0; i < count; ++i) {
    if (monitors[i].primary || i == 0) {
      found = Geometry{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
      if (monitors[i].primary) break;
    }
  }
  XRRFreeMonitors(monitors);
  return found;
}

class XTestInjector : public InputInjector {
 public:
  explicit XTestInjector(Display* display) : display_(display) {}

  ~XTestInjector() override {
    for (KeyCode key : held_keys_) XTestFakeKeyEvent(display_, key, False, CurrentTime);
    sync(display_);
  }

  Result<DisplaySize> primary_display_size() override {
    const Geometry& g = geometry();
    if (g.width <= 0 || g.height <= 0) return Result<DisplaySize>::failure("The primary display reports a zero size");
    return Result<DisplaySize>::success(DisplaySize{g.width, g.height});
  }

  Status move_pointer(int px, int py) override {
    const Geometry& g = geometry();
    XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + px, g.y + py, CurrentTime);
    return sync(display_);
  }

  Status click(MouseButton button) override {
    return press_release_button(button == MouseButton::left ? kLeftButton : kRightButton);
  }

  Status scroll_vertical(int steps) override {
    // X has no wheel event without movement, so zero steps inject nothing.
    const unsigned button = steps > 0 ? kWheelDown : kWheelUp;
    for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
      if (auto done = press_release_button(button); !done.ok()) return done;
    }
    return Status::success();
  }

  Status key_click(NamedKey key) override { return press_release_keysym(named_keysym(key)); }

  // Latin-1 keysyms equal the ASCII codes of the printable characters.
  Status type_character(char c) override {
    return press_release_keysym(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }

 private:
  const Geometry& geometry() {
    if (!geometry_) geometry_ = primary_geometry(display_);
    return *geometry_;
  }

  Status press_release_button(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    return sync(display_);
  }

  // The key that carries the symbol in the first group, with Shift when it sits on level 2.
  // The keyboard is put in the first group without Caps Lock for the one click and given its
  // locked group and Caps Lock back afterwards, so the character typed does not depend on the
  // layout or Caps Lock the sharer has on (the state changes are ordered with the key events).
  Status press_release_keysym(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) return Status::failure("No key for this character in the current keyboard map");
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol &&
                         XkbKeycodeToKeysym(display_, code, 0, 1) == symbol;
    KeyCode shift = 0;
    if (shifted) {
      shift = XKeysymToKeycode(display_, XK_Shift_L);
      if (shift == 0) return Status::failure("No Shift key in the current keyboard map");
    }
    XkbStateRec state{};
    const bool have_state = XkbGetState(display_, XkbUseCoreKbd, &state) == Success;
    const bool regroup = have_state && state.locked_group != 0;
    const bool uncaps = have_state && (state.locked_mods & LockMask) != 0;
    if (regroup) XkbLockGroup(display_, XkbUseCoreKbd, 0);
    if (uncaps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    if (shifted) press(shift);
    press(code);
    release(code);
    if (shifted) release(shift);
    if (uncaps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    if (regroup) XkbLockGroup(display_, XkbUseCoreKbd, state.locked_group);
    return sync(display_);
  }

  void press(KeyCode code) {
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    held_keys_.push_back(code);
  }

  void release(KeyCode code) {
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    std::erase(held_keys_, code);
  }

  Display* display_;
  std::optional<Geometry> geometry_;
  std::vector<KeyCode> held_keys_;  // released by the destructor if still down
};

}  // namespace

XTestInjectorFactory::~XTestInjectorFactory() {
  if (display_) XCloseDisplay(display_);
}

Result<std::unique_ptr<InputInjector>> XTestInjectorFactory::create() {
  using R = Result<std::unique_ptr<InputInjector>>;
  if (!display_) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return R::failure("Cannot open the X display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return R::failure("The X display has no XTest extension");
    }
  }
  // Read what the server sent since the last event, so Xlib takes in any change of the keyboard
  // map before this event is typed; the events themselves are not needed and are dropped.
  XSync(display_, True);
  return R::success(std::make_unique<XTestInjector>(display_));
}

}  // namespace quorvane::platform
