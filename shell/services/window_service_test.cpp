/*
 * Runs both services against a fake application with one window, "main", and compares the JSON
 * they answer. The fakes answer from plain fields, so a test sets main->state and then expects to
 * see it through a command. The helper call() sends a command through invoke and returns the
 * success flag with the value.
 */
#include "shell/services/window_service.h"

#include <gtest/gtest.h>

namespace quorvane::shell::services {
namespace {

using nlohmann::json;

// info() copies state and toggle_maximize() flips a field of it, so the effect of a command can be
// read straight from state.
struct OneWindow : Window {
  const std::string& label() const override { return name; }
  MaybeError request(WindowRequest) override { return std::nullopt; }
  bool is_fullscreen() override { return false; }
  MaybeError set_fullscreen(bool) override { return std::nullopt; }
  WindowInfo info() override { return state; }
  MaybeError toggle_maximize() override {
    state.maximized = !state.maximized;
    return std::nullopt;
  }
  std::optional<Monitor> current_monitor() override {
    // The work area is 32 shorter than the screen, 968 against 1000, so a mix-up of the two sizes
    // shows in a test.
    return Monitor{"screen", {0, 0}, {1600, 1000}, {0, 0}, {1600, 968}, 1};
  }
  std::string name = "main";
  WindowInfo state;
};

struct OneWindowApp : App {
  StateStore& state() override { return store; }
  // Any other label gives no window, which leads the service to its "window not found" answer.
  std::shared_ptr<Window> window(std::string_view label) override { return label == "main" ? main : nullptr; }
  std::vector<std::shared_ptr<Window>> windows() override { return {main}; }
  MaybeError emit(std::string_view, const json&) override { return std::nullopt; }
  void exit(int) override {}
  const std::vector<std::string>& args() const override { return no_args; }
  MaybeError add_tray(TrayIconSpec) override { return std::nullopt; }
  bool tray_available() override { return true; }
  const std::optional<Image>& default_window_icon() const override { return no_icon; }
  std::vector<Monitor> monitors() override { return {*main->current_monitor()}; }
  std::optional<Position> cursor_position() override { return Position{3, 4}; }
  StateStore store;
  // Held as OneWindow rather than Window so that tests can reach state.
  std::shared_ptr<OneWindow> main = std::make_shared<OneWindow>();
  std::vector<std::string> no_args;
  std::optional<Image> no_icon;
};

// The responder writes into a local by reference, so this fits only services that answer before
// invoke returns. A command that never answers comes back as false with "unanswered".
std::pair<bool, json> call(Service& service, const char* command, json args = json::object()) {
  std::pair<bool, json> answer{false, "unanswered"};
  service.invoke(command, BridgeCall{command, args, "main", "", Responder([&](bool ok, json v) { answer = {ok, v}; })});
  return answer;
}

TEST(WindowService, AnswersTheQueriesOfTheCallingWindow) {
  OneWindowApp app;
  app.main->state.title = "Quorvane — Test 0.2.8";
  app.main->state.inner_size = {1150, 760};
  WindowService windows;
  windows.attach(app);
  // Rows whose value the test does not set, such as is_visible and theme, rest on the defaults of
  // WindowInfo. The point at x = 5000 lies beyond the 1600 wide screen, so null is expected as a
  // success.
  struct Row {
    const char* command;
    json args;
    json expected;
  } rows[] = {
      {"title", json::object(), "Quorvane — Test 0.2.8"},
      {"is_visible", json::object(), false},
      {"inner_size", {{"label", "main"}}, {{"width", 1150.0}, {"height", 760.0}}},
      {"get_all_windows", json::object(), json::array({"main"})},
      {"cursor_position", json::object(), {{"x", 3.0}, {"y", 4.0}}},
      {"monitor_from_point", {{"x", 5000}, {"y", 0}}, nullptr},
      {"theme", json::object(), "light"},
  };
  for (const auto& row : rows) {
    auto [ok, value] = call(windows, row.command, row.args);
    EXPECT_TRUE(ok) << row.command;
    EXPECT_EQ(value, row.expected) << row.command;
  }
  EXPECT_EQ(call(windows, "primary_monitor").second["workArea"]["size"]["height"], 968.0);
  // Three kinds of refusal: a label without a window, a point with a text x and no y, and a name
  // that falls through to the end of the command chain.
  EXPECT_EQ(call(windows, "title", {{"label", "other"}}), (std::pair<bool, json>{false, "window not found"}));
  EXPECT_FALSE(call(windows, "monitor_from_point", {{"x", "a"}}).first);
  EXPECT_FALSE(call(windows, "set_title").first);
}

TEST(WindowService, TogglesMaximizeOnlyWhenTheWindowAllowsIt) {
  OneWindowApp app;
  WindowService windows;
  windows.attach(app);
  call(windows, "internal_toggle_maximize");
  EXPECT_TRUE(app.main->state.maximized);
  // With resizing off the second toggle must change nothing; if it reached the fake, maximized
  // would flip back to false.
  app.main->state.resizable = false;
  call(windows, "internal_toggle_maximize");
  EXPECT_TRUE(app.main->state.maximized);
}

TEST(WebviewService, ListsAndMeasuresTheWebViews) {
  OneWindowApp app;
  app.main->state.inner_size = {800, 600};
  WebviewService webviews;
  webviews.attach(app);
  // Parsed JSON is compared by value, so the order of the keys does not matter.
  EXPECT_EQ(call(webviews, "get_all_webviews").second, json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  EXPECT_EQ(call(webviews, "webview_size").second, json::parse(R"({"width":800.0,"height":600.0})"));
  EXPECT_EQ(call(webviews, "webview_position").second, json::parse(R"({"x":0.0,"y":0.0})"));
}

}  // namespace
}  // namespace quorvane::shell::services
