#include "host/window_policy.h"

#include <string_view>

#include "commands/host_state.h"

namespace quorvane::host {

bool has_background_flag(const std::vector<std::string>& args) {
  // Byte for byte: an argument that is not valid text simply never matches.
  constexpr std::string_view kFlag = "--background";
  for (const auto& arg : args) {
    if (arg == kFlag) return true;
  }
  return false;
}

void show_main_window(shell::App& app) {
  auto window = app.window(kMainLabel);
  if (!window) return;
  // Each request goes out even when the one before failed.
  (void)window->request(shell::WindowRequest::Unminimize);
  (void)window->request(shell::WindowRequest::Show);
  (void)window->request(shell::WindowRequest::SetFocus);
}

void hide_main_window(shell::App& app) {
  if (auto* control = app.state().try_get<commands::ControlState>()) {
    auto guard = control->lock();
    if (!guard.poisoned()) guard->reset();
  }
  // The grant is gone before the page hears of the hiding, and the lock is not held now.
  (void)app.emit(kWindowHidden, nullptr);
  if (auto window = app.window(kMainLabel)) (void)window->request(shell::WindowRequest::Hide);
}

shell::MaybeError app_setup(shell::App& app) {
  std::vector<shell::MenuItem> items{
      {"show", "Открыть Quorvane", true, std::nullopt},
      {"hide", "Свернуть в трей", true, std::nullopt},
      {"quit", "Выйти", true, std::nullopt},
  };
  const auto& icon = app.default_window_icon();
  if (!icon) return std::string(kIconMissing);

  shell::TrayIconSpec tray;
  tray.id = "main";
  tray.icon = *icon;
  tray.tooltip = kTrayTooltip;
  tray.menu = std::move(items);
  tray.menu_on_left_click = false;
  tray.on_menu = handle_tray_menu_event;
  tray.on_pointer = handle_tray_icon_event;
  if (auto error = app.add_tray(std::move(tray))) return error;

  if (!has_background_flag(app.args())) show_main_window(app);
  return std::nullopt;
}

void handle_tray_menu_event(shell::App& app, const std::string& item_id) {
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "hide") {
    hide_main_window(app);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void handle_tray_icon_event(shell::App& app, const shell::TrayPointerEvent& event) {
  if (event.kind == shell::PointerKind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Up) {
    show_main_window(app);
  }
}

void handle_window_event(shell::App& app, shell::Window&, shell::HostWindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close = true;
  hide_main_window(app);
}

void handle_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string&) {
  if (!has_background_flag(args)) show_main_window(app);
}

}  // namespace quorvane::host
