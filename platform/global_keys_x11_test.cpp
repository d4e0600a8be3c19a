// Runs under Xvfb: grabs through the adapter, key events through XTest on another connection.
#include <gtest/gtest.h>

#include "platform/global_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <chrono>
#include <condition_variable>
#include <mutex>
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

TEST_F(X11Keys, HeldCombinationGivesOnePressAndOneRelease) {
  ASSERT_TRUE(keys_->grab(7, parse_accelerator("Control+Shift+M").value()).ok());
  key(XK_Control_L, true);
  key(XK_Shift_L, true);
  // Hold the key well past a short repeat delay, so the server repeats it.
  XkbSetAutoRepeatRate(driver_, XkbUseCoreKbd, 30, 10);
  XSync(driver_, False);
  key(XK_m, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  key(XK_m, false);
  key(XK_Shift_L, false);
  key(XK_Control_L, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::pair<std::int64_t, KeyState>>{{7, KeyState::Pressed}, {7, KeyState::Released}}));
}

TEST_F(X11Keys, OtherModifiersDoNotMatchAndUngrabStopsReports) {
  ASSERT_TRUE(keys_->grab(1, parse_accelerator("F8").value()).ok());
  ASSERT_TRUE(keys_->grab(2, parse_accelerator("Alt+F9").value()).ok());
  key(XK_Alt_L, true);
  key(XK_F8, true);  // Alt+F8 is not F8
  key(XK_F8, false);
  key(XK_F9, true);
  key(XK_F9, false);
  key(XK_Alt_L, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  {
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.events,
              (std::vector<std::pair<std::int64_t, KeyState>>{{2, KeyState::Pressed}, {2, KeyState::Released}}));
    recorder_.events.clear();
  }
  keys_->ungrab(2);
  ASSERT_TRUE(keys_->grab(3, parse_accelerator("Alt+F9").value()).ok()) << "free again after ungrab";
  key(XK_F8, true);
  key(XK_F8, false);
  ASSERT_TRUE(recorder_.wait_for(2));
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::pair<std::int64_t, KeyState>>{{1, KeyState::Pressed}, {1, KeyState::Released}}));
}

TEST_F(X11Keys, ACombinationHeldByAnotherProgramIsRefused) {
  Window root = DefaultRootWindow(driver_);
  const KeyCode code = XKeysymToKeycode(driver_, XK_F10);
  for (unsigned variant : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    XGrabKey(driver_, code, ControlMask | variant, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(driver_, False);
  auto status = keys_->grab(4, parse_accelerator("Control+F10").value());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "The key combination is taken by another program");
  EXPECT_TRUE(keys_->grab(5, parse_accelerator("Control+F11").value()).ok());
}

TEST_F(X11Keys, UnknownKeysAreRefused) {
  auto status = keys_->grab(6, parse_accelerator("Control+Blorp").value());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Unsupported key \"Blorp\"");
}

}  // namespace
}  // namespace quorvane::platform
