/*
 * Runs the window policy against a fake app and window that write to one shared log, so a test
 * compares a whole sequence of effects in a single equality check. A test sets the fake's fields
 * (tray, icon, main window, arguments), calls a policy function and reads the log, clearing it
 * between steps. The fake emit also records whether the grant was still set at that moment, which
 * makes the order of clearing and telling visible.
 */
#include "host/window_policy.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/host_state.h"

namespace quorvane::host {
namespace {

using shell::WindowRequest;

// Records every operation in one log, so order across window, events and exit shows.
struct FakeApp;

// Borrows the log of the FakeApp that made it, so it must not be used after that app is gone.
// Requests do not change visible; a test sets it by hand.
struct FakeWindow : shell::Window {
  FakeWindow(std::vector<std::string>& log) : log(log) {}
  const std::string& label() const override { return name; }
  shell::MaybeError request(WindowRequest r) override {
    // Indexed by the enum's numeric value, so the order here must follow WindowRequest: value 2
    // logs "hide", value 4 logs "minimize". Reordering the enum without this table would log wrong
    // names.
    const char* names[] = {"unminimize", "show", "hide", "focus", "minimize"};
    log.push_back(names[int(r)]);
    // Failing each time lets the logs prove that one failed request does not stop the next.
    return std::string("fails but is ignored");
  }
  bool is_fullscreen() override { return false; }
  shell::MaybeError set_fullscreen(bool) override { return std::nullopt; }
  shell::WindowInfo info() override {
    shell::WindowInfo info;
    info.visible = visible;
    return info;
  }
  shell::MaybeError toggle_maximize() override { return std::nullopt; }
  std::optional<shell::Monitor> current_monitor() override { return std::nullopt; }
  std::vector<std::string>& log;
  std::string name = "main";
  bool visible = false;
};

struct FakeApp : shell::App {
  FakeApp() {
    // The store and the fixture hold the same control state, so a test can set the grant and later
    // see what the policy did to it. state_ is declared last but is already built when the
    // constructor body runs.
    state_.manage(control);
    main = std::make_shared<FakeWindow>(log);
  }
  shell::StateStore& state() override { return state_; }
  std::shared_ptr<shell::Window> window(std::string_view label) override {
    // Clearing has_main stands for a window that is gone, whatever label is asked for.
    return label == "main" && has_main ? main : nullptr;
  }
  std::vector<std::shared_ptr<shell::Window>> windows() override { return {main}; }
  shell::MaybeError emit(std::string_view event, const nlohmann::json& payload) override {
    auto guard = control->lock();  // would deadlock if the hide still held the lock
    // A nullptr payload dumps as "null", so a hide after the grant is cleared logs "emit
    // window-hidden null no-grant".
    log.push_back(std::string("emit ") + std::string(event) + " " + payload.dump() +
                  (guard->has_value() ? " granted" : " no-grant"));
    return std::string("dropped");
  }
  void exit(int code) override { log.push_back("exit " + std::to_string(code)); }
  const std::vector<std::string>& args() const override { return arguments; }
  shell::MaybeError add_tray(shell::TrayIconSpec spec) override {
    log.push_back("tray");
    tray = std::move(spec);
    return std::nullopt;
  }
  bool tray_available() override { return has_tray; }
  const std::optional<shell::Image>& default_window_icon() const override { return icon; }
  std::vector<shell::Monitor> monitors() override { return {}; }
  std::optional<shell::Position> cursor_position() override { return std::nullopt; }

  // The guard is a temporary that ends with this statement, so the lock is free again before any
  // policy code runs.
  void grant() { control->lock()->emplace(commands::ControlGrant{"s", {}}); }

  std::vector<std::string> log;
  std::shared_ptr<commands::ControlState> control = std::make_shared<commands::ControlState>();
  std::shared_ptr<FakeWindow> main;
  bool has_main = true;
  bool has_tray = true;
  std::vector<std::string> arguments{"/usr/bin/quorvane"};
  std::optional<shell::Image> icon = shell::Image{{1, 2, 3, 4}, 1, 1};
  std::optional<shell::TrayIconSpec> tray;
  shell::StateStore state_;
};

using Log = std::vector<std::string>;

// Near misses differ by case, suffix, dash count or a trailing space. The 13-byte string is the 12
// characters of the flag plus a NUL, and would match only if the comparison stopped at the NUL.
// The last two rows show that bytes which are not valid text neither match nor end the search.
TEST(BackgroundFlag, MatchesOnlyTheExactArgument) {
  struct Row {
    std::vector<std::string> args;
    bool expected;
  } rows[] = {
      {{"/q", "--background"}, true},
      {{"--background"}, true},
      {{"/q"}, false},
      {{"/q", "--Background"}, false},
      {{"/q", "--background=1"}, false},
      {{"/q", "-background"}, false},
      {{"/q", "--background "}, false},
      {{"/q", std::string("--background\0", 13)}, false},
      {{"/q", "\xff\xfe--background"}, false},
      {{"/q", "\xff", "--background"}, true},
  };
  for (const auto& row : rows) EXPECT_EQ(has_background_flag(row.args), row.expected);
}

// Repeated flags all go, near misses stay, the order of the rest is kept, and an empty list stays
// empty.
TEST(RestartArgs, AnInstallFromTheWindowComesBackShownWithTheOtherArguments) {
  struct Row {
    std::vector<std::string> args, expected;
  } rows[] = {
      {{"/q", "--background"}, {"/q"}},
      {{"/q", "--test-word", "--background", "two words"}, {"/q", "--test-word", "two words"}},
      {{"/q", "--background", "--background"}, {"/q"}},
      {{"/q", "--background=1", "--Background"}, {"/q", "--background=1", "--Background"}},
      {{"/q"}, {"/q"}},
      {{}, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(window_restart_args(row.args), row.expected);
}

TEST(ShowMainWindow, SendsAllThreeRequestsInOrder) {
  FakeApp app;
  show_main_window(app);
  EXPECT_EQ(app.log, (Log{"unminimize", "show", "focus"}));
  app.log.clear();
  // From here the lookup gives null, and the function must return before it makes any request.
  app.has_main = false;
  show_main_window(app);
  EXPECT_TRUE(app.log.empty());
}

TEST(HideMainWindow, ClearsTheGrantThenTellsThePageThenHides) {
  FakeApp app;
  app.grant();
  hide_main_window(app);
  // "no-grant" was recorded inside emit, so it proves the grant was cleared before the page heard,
  // not merely by the end.
  EXPECT_EQ(app.log, (Log{"emit window-hidden null no-grant", "hide"}));
  EXPECT_FALSE(app.control->lock()->has_value());
}

TEST(HideMainWindow, LeavesAPoisonedGrantAndStillHides) {
  FakeApp app;
  app.grant();
  try {
    auto guard = app.control->lock();
    // The guard is destroyed while the exception unwinds, which is what poisons the lock; the
    // assertion below confirms that before the hide is judged.
    throw std::runtime_error("fail inside");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(app.control->is_poisoned());
  hide_main_window(app);
  // "granted" shows that the reset was skipped, while the event and the hide still went out.
  EXPECT_EQ(app.log, (Log{"emit window-hidden null granted", "hide"}));
}

// The event goes out before the window is looked up, so it does not depend on there being one.
TEST(HideMainWindow, WithoutMainStillEmits) {
  FakeApp app;
  app.has_main = false;
  hide_main_window(app);
  EXPECT_EQ(app.log, (Log{"emit window-hidden null no-grant"}));
}

TEST(AppSetup, BuildsTheTrayAndShowsUnlessBackground) {
  for (bool background : {false, true}) {
    FakeApp app;
    if (background) app.arguments.push_back("--background");
    EXPECT_FALSE(app_setup(app));
    // Stops the test here on failure, because the checks below read through the optional; the size
    // assertion guards the indexing in the same way.
    ASSERT_TRUE(app.tray);
    EXPECT_EQ(app.tray->id, "main");
    EXPECT_EQ(app.tray->tooltip, "Quorvane — работает в фоне");
    EXPECT_FALSE(app.tray->menu_on_left_click);
    ASSERT_EQ(app.tray->menu.size(), 3u);
    EXPECT_EQ(app.tray->menu[0].id, "show");
    EXPECT_EQ(app.tray->menu[0].text, "Открыть Quorvane");
    EXPECT_EQ(app.tray->menu[1].id, "hide");
    EXPECT_EQ(app.tray->menu[1].text, "Свернуть в трей");
    EXPECT_EQ(app.tray->menu[2].id, "quit");
    EXPECT_EQ(app.tray->menu[2].text, "Выйти");
    for (const auto& item : app.tray->menu) {
      EXPECT_TRUE(item.enabled);
      EXPECT_FALSE(item.accelerator);
    }
    // A background start with a tray logs no window request at all, so the policy leaves the
    // window as it was created.
    EXPECT_EQ(app.log, background ? Log{"tray"} : (Log{"tray", "unminimize", "show", "focus"}));
  }
}

TEST(AppSetup, FailsWithoutTheIcon) {
  FakeApp app;
  app.icon.reset();
  EXPECT_EQ(app_setup(app), "Application icon is missing");
  // An empty log also means that no tray was added before the error came back.
  EXPECT_TRUE(app.log.empty());
}

TEST(Handlers, MenuTrayWindowAndSecondLaunch) {
  FakeApp app;
  handle_tray_menu_event(app, "show");
  handle_tray_menu_event(app, "hide");
  // An unknown id leaves no entry between "hide" and "exit 0" in the log below.
  handle_tray_menu_event(app, "other");
  handle_tray_menu_event(app, "quit");
  EXPECT_EQ(app.log, (Log{"unminimize", "show", "focus", "emit window-hidden null no-grant", "hide", "exit 0"}));

  app.log.clear();
  shell::TrayPointerEvent event;
  // Of the four pointer events, only the last is a click, of the left button, on release, all at
  // once; each earlier one misses one of these conditions.
  event.state = shell::ButtonState::Down;
  handle_tray_icon_event(app, event);  // press: nothing yet
  event.button = shell::MouseButton::Right;
  event.state = shell::ButtonState::Up;
  handle_tray_icon_event(app, event);
  event.button = shell::MouseButton::Left;
  event.kind = shell::PointerKind::DoubleClick;
  handle_tray_icon_event(app, event);
  EXPECT_TRUE(app.log.empty());
  event.kind = shell::PointerKind::Click;
  handle_tray_icon_event(app, event);
  EXPECT_EQ(app.log, (Log{"unminimize", "show", "focus"}));

  app.log.clear();
  // Starts as false, so a true value afterwards can only come from the handler.
  shell::HostWindowEvent close{shell::WindowEventKind::CloseRequested, false};
  handle_window_event(app, *app.main, close);
  EXPECT_TRUE(close.prevent_close);
  shell::HostWindowEvent other{shell::WindowEventKind::Other, false};
  handle_window_event(app, *app.main, other);
  EXPECT_FALSE(other.prevent_close);
  EXPECT_EQ(app.log, (Log{"emit window-hidden null no-grant", "hide"}));

  app.log.clear();
  // The fake's own arguments lack the flag, so the empty log shows that the passed list decides.
  handle_second_instance(app, {"/q", "--background"}, "/");
  EXPECT_TRUE(app.log.empty());
  handle_second_instance(app, {"/q"}, "/");
  EXPECT_EQ(app.log, (Log{"unminimize", "show", "focus"}));
}

// Without a tray the task bar is the only way back to the window: nothing may hide it.
TEST(NoTray, CloseMinimisesAndBackgroundStartsMinimised) {
  struct Row {
    bool background;
    Log setup;
  } rows[] = {
      {false, {"tray", "unminimize", "show", "focus"}},
      {true, {"tray", "minimize"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.background);
    FakeApp app;
    // add_tray still succeeds on the fake, so setup sees no error and has to learn from
    // tray_available that there is no tray.
    app.has_tray = false;
    if (row.background) app.arguments.push_back("--background");
    EXPECT_FALSE(app_setup(app));
    EXPECT_EQ(app.log, row.setup);

    app.log.clear();
    app.grant();
    shell::HostWindowEvent close{shell::WindowEventKind::CloseRequested, false};
    handle_window_event(app, *app.main, close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_EQ(app.log, (Log{"emit window-hidden null no-grant", "minimize"}));

    // A tray that came later: closing hides again.
    app.log.clear();
    // Setup is not run again: the same app now hides instead of minimising, because the tray is
    // asked for at each close.
    app.has_tray = true;
    handle_window_event(app, *app.main, close);
    EXPECT_EQ(app.log, (Log{"emit window-hidden null no-grant", "hide"}));
  }
}

// Only a lost tray together with a hidden window leads to a request; a visible window is not
// minimised, and a tray that came back changes nothing.
TEST(NoTray, TrayGoingAwayBringsAHiddenWindowBackMinimised) {
  struct Row {
    bool available;
    bool visible;
    Log expected;
  } rows[] = {
      {false, false, {"minimize"}},
      {false, true, {}},
      {true, false, {}},
  };
  for (const auto& row : rows) {
    FakeApp app;
    app.main->visible = row.visible;
    handle_tray_availability(app, row.available);
    EXPECT_EQ(app.log, row.expected) << row.available << row.visible;
  }
  FakeApp app;
  // With no window the handler must test the pointer before it asks for info().
  app.has_main = false;
  handle_tray_availability(app, false);
  EXPECT_TRUE(app.log.empty());
}

// The expected entry is the same "exit 0" that the menu's quit item logs in the handlers test.
TEST(EndRequest, EndsLikeTheTraysQuit) {
  FakeApp app;
  handle_end_request(app);
  EXPECT_EQ(app.log, (Log{"exit 0"}));
}

}  // namespace
}  // namespace quorvane::host
