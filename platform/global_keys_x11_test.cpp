// Runs under Xvfb: grabs through the adapter, key events through XTest on another connection,
// and another client's focused window that records what reaches it.
#include <gtest/gtest.h>

#include "platform/global_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::platform {
namespace {

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::int64_t, KeyState>> events;

  GlobalKeys::Handler handler() {
    return [this](std::int64_t id, KeyState state) {
      std::lock_guard lock(mutex);
      events.emplace_back(id, state);
      changed.notify_all();
    };
  }
  // Waits for the n-th event; the limit only stops a broken run from hanging.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= n; });
  }
};

// Another program's window with the keyboard focus, on a connection of its own: the keys and
// focus changes that reach it, as "press a", "release F8", "focus out (grab)".
class FocusedWindow {
 public:
  FocusedWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent event; next(event, std::chrono::seconds(20));) {
      if (event.type == MapNotify) break;
    }
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    for (XEvent event; next(event, std::chrono::seconds(20));) {
      if (event.type == FocusIn) break;
    }
  }
  ~FocusedWindow() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  bool focused() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
  }
  // What reached the window until `last` did; the limit only stops a broken run from hanging.
  std::vector<std::string> until(const std::string& last) {
    std::vector<std::string> seen;
    for (XEvent event; next(event, std::chrono::seconds(20));) {
      if (event.type == KeyPress || event.type == KeyRelease) {
        const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
        const char* name = XKeysymToString(sym);
        seen.push_back(std::string(event.type == KeyPress ? "press " : "release ") + (name ? name : "?"));
      } else if (event.type == FocusOut || event.type == FocusIn) {
        const int mode = event.xfocus.mode;
        seen.push_back(std::string(event.type == FocusOut ? "focus out" : "focus in") + (mode == NotifyGrab ? " (grab)"
                                                                                         : mode == NotifyUngrab
                                                                                             ? " (ungrab)"
                                                                                             : ""));
      }
      if (!seen.empty() && seen.back() == last) break;
    }
    return seen;
  }

 private:
  bool next(XEvent& event, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!XPending(display_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display_, &event);
    return true;
  }

  Display* display_;
  Window window_ = 0;
};

class X11Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = XOpenDisplay(nullptr);
    ASSERT_NE(driver_, nullptr) << "needs an X display";
    auto keys = make_x11_global_keys(recorder_.handler());
    ASSERT_TRUE(keys.ok()) << keys.error();
    keys_ = std::move(keys.value());
  }
  void TearDown() override {
    keys_.reset();
    if (driver_) XCloseDisplay(driver_);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(driver_, XKeysymToKeycode(driver_, sym), down ? True : False, CurrentTime);
    XSync(driver_, False);
  }

  Display* driver_ = nullptr;
  Recorder recorder_;
  std::unique_ptr<GlobalKeys> keys_;
};

// Grabbed or watched, a key held past the keyboard's repeat delay counts once.
TEST_F(X11Keys, HeldKeyGivesOnePressAndOneRelease) {
  struct Row {
    std::int64_t id;
    const char* text;
    std::vector<KeySym> modifiers;
    KeySym key;
  } rows[] = {{7, "Control+Shift+M", {XK_Control_L, XK_Shift_L}, XK_m}, {8, "F7", {}, XK_F7}};
  // A short repeat delay, so the server repeats the held key.
  XkbSetAutoRepeatRate(driver_, XkbUseCoreKbd, 30, 10);
  XSync(driver_, False);
  for (const Row& row : rows) {
    ASSERT_TRUE(keys_->grab(row.id, parse_accelerator(row.text).value()).ok()) << row.text;
    for (KeySym m : row.modifiers) key(m, true);
    key(row.key, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    key(row.key, false);
    for (KeySym m : row.modifiers) key(m, false);
    ASSERT_TRUE(recorder_.wait_for(2)) << row.text;
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.events, (std::vector<std::pair<std::int64_t, KeyState>>{{row.id, KeyState::Pressed},
                                                                                {row.id, KeyState::Released}}))
        << row.text;
    recorder_.events.clear();
  }
}

// A lone key presses whatever modifiers are held with it, as the key does inside the window; a
// combination only with its own modifiers, exactly.
TEST_F(X11Keys, ALoneKeyPressesWithAnyModifiersACombinationWithItsOwnAlone) {
  using Events = std::vector<std::pair<std::int64_t, KeyState>>;
  ASSERT_TRUE(keys_->grab(1, parse_accelerator("F8").value()).ok());
  ASSERT_TRUE(keys_->grab(2, parse_accelerator("Alt+F9").value()).ok());
  for (std::vector<KeySym> held : std::vector<std::vector<KeySym>>{{XK_Shift_L},
                                                                   {XK_Control_L},
                                                                   {XK_Alt_L},
                                                                   {XK_Super_L},
                                                                   {XK_Control_L, XK_Shift_L}}) {
    for (KeySym m : held) key(m, true);
    key(XK_F8, true);
    key(XK_F8, false);
    for (KeySym m : held) key(m, false);
    ASSERT_TRUE(recorder_.wait_for(2)) << XKeysymToString(held[0]);
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.events, (Events{{1, KeyState::Pressed}, {1, KeyState::Released}})) << XKeysymToString(held[0]);
    recorder_.events.clear();
  }
  key(XK_F9, true);  // F9 is not Alt+F9, nor is Shift+Alt+F9
  key(XK_F9, false);
  key(XK_Shift_L, true);
  key(XK_Alt_L, true);
  key(XK_F9, true);
  key(XK_F9, false);
  key(XK_Shift_L, false);
  key(XK_F9, true);
  key(XK_F9, false);
  key(XK_Alt_L, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  {
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.events, (Events{{2, KeyState::Pressed}, {2, KeyState::Released}}));
    recorder_.events.clear();
  }
  keys_->ungrab(2);
  ASSERT_TRUE(keys_->grab(3, parse_accelerator("Alt+F9").value()).ok()) << "free again after ungrab";
  keys_->ungrab(1);
  key(XK_F8, true);
  key(XK_F8, false);
  key(XK_Alt_L, true);
  key(XK_F9, true);
  key(XK_F9, false);
  key(XK_Alt_L, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.events, (Events{{3, KeyState::Pressed}, {3, KeyState::Released}}));
}

// Whoever talks while typing keeps every key: the push-to-talk key is watched, not grabbed, so
// it and the keys typed while it is held reach the focused program, whose focus stays put.
TEST_F(X11Keys, KeysTypedWhileALoneKeyIsHeldReachTheFocusedProgram) {
  FocusedWindow other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(keys_->grab(1, parse_accelerator("F8").value()).ok());
  key(XK_F8, true);
  ASSERT_TRUE(recorder_.wait_for(1));
  key(XK_a, true);
  key(XK_a, false);
  key(XK_b, true);
  key(XK_b, false);
  key(XK_F8, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  EXPECT_EQ(other.until("release F8"),
            (std::vector<std::string>{"press F8", "press a", "release a", "press b", "release b", "release F8"}));
  EXPECT_TRUE(other.focused());
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::pair<std::int64_t, KeyState>>{{1, KeyState::Pressed}, {1, KeyState::Released}}));
}

// A combination is the program's own: its key does not reach the focused program, but the keys
// typed while it is held do, and the focus comes back at once.
TEST_F(X11Keys, KeysTypedWhileACombinationIsHeldReachTheFocusedProgram) {
  FocusedWindow other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(keys_->grab(2, parse_accelerator("Control+Shift+M").value()).ok());
  key(XK_Control_L, true);
  key(XK_Shift_L, true);
  key(XK_m, true);
  ASSERT_TRUE(recorder_.wait_for(1));
  key(XK_a, true);
  key(XK_a, false);
  key(XK_m, false);
  key(XK_Shift_L, false);
  key(XK_Control_L, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  std::vector<std::string> keys;
  for (const auto& seen : other.until("release Control_L")) {
    if (seen.rfind("focus", 0) != 0) keys.push_back(seen);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"press Control_L", "press Shift_L", "press a", "release a", "release m",
                                            "release Shift_L", "release Control_L"}));
  EXPECT_TRUE(other.focused());
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::pair<std::int64_t, KeyState>>{{2, KeyState::Pressed}, {2, KeyState::Released}}));
}

// Watched or grabbed, a key that another client holds is refused.
TEST_F(X11Keys, AKeyHeldByAnotherProgramIsRefused) {
  struct Row {
    const char* text;
    KeySym sym;
    unsigned mods;
  } rows[] = {{"Control+F10", XK_F10, ControlMask}, {"F12", XK_F12, 0}};
  Window root = DefaultRootWindow(driver_);
  std::int64_t id = 4;
  for (const Row& row : rows) {
    const KeyCode code = XKeysymToKeycode(driver_, row.sym);
    for (unsigned variant : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      XGrabKey(driver_, code, row.mods | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(driver_, False);
    auto status = keys_->grab(id++, parse_accelerator(row.text).value());
    ASSERT_FALSE(status.ok()) << row.text;
    EXPECT_EQ(status.error(), "The key combination is taken by another program") << row.text;
  }
  EXPECT_TRUE(keys_->grab(id++, parse_accelerator("Control+F11").value()).ok());
  EXPECT_TRUE(keys_->grab(id++, parse_accelerator("F11").value()).ok());
}

TEST_F(X11Keys, UnknownKeysAreRefused) {
  auto status = keys_->grab(6, parse_accelerator("Control+Blorp").value());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Unsupported key \"Blorp\"");
}

}  // namespace
}  // namespace quorvane::platform
