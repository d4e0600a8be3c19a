/*
 * Answers the page's questions about windows, monitors and web views by reading the attached App
 * and turning its structs into JSON. Both invoke methods refuse at once while no App is attached,
 * then serve the commands that concern the whole application, and only then look up one window by
 * label. Each command ends in a single resolve or reject on the call's responder, before invoke
 * returns. The plugin functions at the end supply the App, so their callback has to run before a
 * call can succeed.
 */
#include "shell/services/window_service.h"

#include <nlohmann/json.hpp>

namespace quorvane::shell::services {

namespace {

using nlohmann::json;

json position(const Position& p) { return {{"x", p.x}, {"y", p.y}}; }
json size(const Size& s) { return {{"width", s.width}, {"height", s.height}}; }

// An absent monitor becomes JSON null, which lets current_monitor answer null instead of failing.
json monitor(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", position(m->position)},
          {"size", size(m->size)},
          {"workArea", {{"position", position(m->work_position)}, {"size", size(m->work_size)}}},
          {"scaleFactor", m->scale_factor}};
}

// Picks the window a command is about. A string "label" in the arguments wins; when it is missing
// or of another type, or the arguments are no object, the call's own label is used. So {"label":
// 5} sent from "main" still means "main".
std::string label_of(const BridgeCall& call) {
  if (call.args.is_object()) {
    auto it = call.args.find("label");
    if (it != call.args.end() && it->is_string()) return it->get<std::string>();
  }
  return call.label;
}

std::string not_found(std::string_view group, std::string_view command) {
  return "Command plugin:" + std::string(group) + "|" + std::string(command) + " not found";
}

}  // namespace

void WindowService::invoke(std::string_view command, BridgeCall call) {
  if (!app_) {
    call.responder.reject("the application is not running");
    return;
  }
  const Responder& r = call.responder;
  // The commands from here to the window lookup ignore the label, so an unknown one does not make
  // them fail.
  if (command == "get_all_windows") {
    json labels = json::array();
    for (auto& w : app_->windows()) labels.push_back(w->label());
    r.resolve(labels);
    return;
  }
  if (command == "available_monitors") {
    json all = json::array();
    for (auto& m : app_->monitors()) all.push_back(monitor(m));
    r.resolve(all);
    return;
  }
  if (command == "primary_monitor") {
    auto all = app_->monitors();
    // The first monitor in the App's list counts as the primary one, so the order of that list
    // matters here.
    r.resolve(all.empty() ? json(nullptr) : monitor(all.front()));
    return;
  }
  if (command == "monitor_from_point") {
    const json& a = call.args;
    // The order of these tests matters: indexing a const JSON object with an absent key is
    // undefined, so contains has to come before a["x"].
    if (!a.is_object() || !a.contains("x") || !a.contains("y") || !a["x"].is_number() || !a["y"].is_number()) {
      r.reject("invalid args for command `monitor_from_point`: x and y must be numbers");
      return;
    }
    double x = a["x"].get<double>(), y = a["y"].get<double>();
    for (auto& m : app_->monitors()) {
      // The left and top edges belong to a monitor, the right and bottom ones do not, so a point
      // on a shared border matches one monitor. With a monitor 1600 wide at x = 0, 1599.5 is
      // inside and 1600 belongs to a neighbour that starts there.
      if (x >= m.position.x && x < m.position.x + m.size.width && y >= m.position.y &&
          y < m.position.y + m.size.height) {
        r.resolve(monitor(m));
        return;
      }
    }
    // A point outside every monitor is a valid question with the answer null, not a refusal.
    r.resolve(nullptr);
    return;
  }
  if (command == "cursor_position") {
    auto p = app_->cursor_position();
    if (p) r.resolve(position(*p));
    else r.reject("the cursor position is not available");
    return;
  }
  if (command == "activity_name" || command == "scene_identifier") {
    r.reject(std::string(command) + " is not available on this platform");
    return;
  }

  // The window is looked up before the remaining names are compared, so an unknown command with an
  // unknown label is refused as "window not found".
  auto window = app_->window(label_of(call));
  if (!window) {
    r.reject("window not found");
    return;
  }
  if (command == "internal_toggle_maximize") {
    WindowInfo info = window->info();
    // A window that may not be resized or maximized is left alone and the call still resolves with
    // null; only an error from the toggle itself rejects.
    if (info.resizable && info.maximizable) {
      if (auto error = window->toggle_maximize()) {
        r.reject(*error);
        return;
      }
    }
    r.resolve(nullptr);
    return;
  }
  if (command == "current_monitor") {
    r.resolve(monitor(window->current_monitor()));
    return;
  }
  // One snapshot serves the whole chain below, and its last branch refuses any name that matched
  // nothing.
  const WindowInfo info = window->info();
  if (command == "title") r.resolve(info.title);
  else if (command == "is_visible") r.resolve(info.visible);
  else if (command == "is_focused") r.resolve(info.focused);
  else if (command == "is_fullscreen") r.resolve(info.fullscreen);
  else if (command == "is_maximized") r.resolve(info.maximized);
  else if (command == "is_minimized") r.resolve(info.minimized);
  else if (command == "is_decorated") r.resolve(info.decorated);
  else if (command == "is_resizable") r.resolve(info.resizable);
  else if (command == "is_closable") r.resolve(info.closable);
  else if (command == "is_maximizable") r.resolve(info.maximizable);
  else if (command == "is_minimizable") r.resolve(info.minimizable);
  else if (command == "is_enabled") r.resolve(info.enabled);
  else if (command == "is_always_on_top") r.resolve(info.always_on_top);
  else if (command == "inner_position") r.resolve(position(info.inner_position));
  else if (command == "outer_position") r.resolve(position(info.outer_position));
  else if (command == "inner_size") r.resolve(size(info.inner_size));
  else if (command == "outer_size") r.resolve(size(info.outer_size));
  else if (command == "scale_factor") r.resolve(info.scale_factor);
  else if (command == "theme") r.resolve(info.theme);
  else r.reject(not_found(group(), command));
}

void WebviewService::invoke(std::string_view command, BridgeCall call) {
  if (!app_) {
    call.responder.reject("the application is not running");
    return;
  }
  const Responder& r = call.responder;
  if (command == "get_all_webviews") {
    json all = json::array();
    // A web view shares its window's label, so the same value fills both fields.
    for (auto& w : app_->windows()) all.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    r.resolve(all);
    return;
  }
  if (command == "internal_toggle_devtools") {
    r.reject("developer tools are not available in this build");
    return;
  }
  auto window = app_->window(label_of(call));
  if (!window) {
    r.reject("webview not found");
    return;
  }
  // The web view fills its window's client area.
  if (command == "webview_position") r.resolve(position({0, 0}));
  else if (command == "webview_size") r.resolve(size(window->info().inner_size));
  else r.reject(not_found(group(), command));
}

Plugin window_plugin(std::shared_ptr<WindowService> service) {
  // The callback shares ownership of the service, but attach keeps just the App's address, so the
  // App must outlive the calls made to the service.
  return Plugin{"window", service, [service](App& app) -> std::optional<int> {
                  service->attach(app);
                  return std::nullopt;
                }};
}

Plugin webview_plugin(std::shared_ptr<WebviewService> service) {
  return Plugin{"webview", service, [service](App& app) -> std::optional<int> {
                  service->attach(app);
                  return std::nullopt;
                }};
}

}  // namespace quorvane::shell::services
