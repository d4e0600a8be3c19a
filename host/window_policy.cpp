/*
 * Decides when the main window is shown, hidden or minimised, from the launch arguments, tray
 * events, close requests and a second launch. app_setup registers the tray with the handlers
 * defined below, and these lead to show_main_window or put_out_of_sight. Whether a tray exists is
 * asked anew at each close, so a tray that comes or goes changes what the next close does. Window
 * requests and the page event are best effort: their errors are dropped.
 */
#include "host/window_policy.h"

#include <iostream>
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

std::vector<std::string> window_restart_args(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Index 0 is the program path and stays even if it equals the flag: {"/q", "--background",
    // "x"} becomes {"/q", "x"}.
    if (i == 0 || !has_background_flag({args[i]})) kept.push_back(args[i]);
  }
  return kept;
}

void show_main_window(shell::App& app) {
  auto window = app.window(kMainLabel);
  if (!window) return;
  // Each request goes out even when the one before failed.
  (void)window->request(shell::WindowRequest::Unminimize);
  (void)window->request(shell::WindowRequest::Show);
  (void)window->request(shell::WindowRequest::SetFocus);
}

namespace {

void put_out_of_sight(shell::App& app, shell::WindowRequest how) {
  // With no control state registered there is no grant to clear, and the event and the window
  // request still go out.
  if (auto* control = app.state().try_get<commands::ControlState>()) {
    auto guard = control->lock();
    if (!guard.poisoned()) guard->reset();
  }
  // The grant is gone before the page hears of the hiding, and the lock is not held now.
  (void)app.emit(kWindowHidden, nullptr);
  if (auto window = app.window(kMainLabel)) (void)window->request(how);
}

void log_no_tray() { std::cerr << kNoTray << std::endl; }

}  // namespace

void hide_main_window(shell::App& app) { put_out_of_sight(app, shell::WindowRequest::Hide); }

void minimize_main_window(shell::App& app) { put_out_of_sight(app, shell::WindowRequest::Minimize); }

shell::MaybeError app_setup(shell::App& app) {
  std::vector<shell::MenuItem> items{
      {"show", "Открыть Quorvane", true, std::nullopt},
      {"hide", "Свернуть в трей", true, std::nullopt},
      {"quit", "Выйти", true, std::nullopt},
  };
  const auto& icon = app.default_window_icon();
  // Leaves before add_tray, so a missing icon yields neither a tray nor a window request.
  if (!icon) return std::string(kIconMissing);

  shell::TrayIconSpec tray;
  tray.id = "main";
  tray.icon = *icon;
  tray.tooltip = kTrayTooltip;
  tray.menu = std::move(items);
  tray.menu_on_left_click = false;
  tray.on_menu = handle_tray_menu_event;
  tray.on_pointer = handle_tray_icon_event;
  tray.on_availability = handle_tray_availability;
  if (auto error = app.add_tray(std::move(tray))) return error;

  const bool tray_available = app.tray_available();
  if (!tray_available) log_no_tray();
  // Without the flag the window is shown, tray or no tray. With it, the window is left alone if a
  // tray can bring it back, and minimised otherwise.
  if (!has_background_flag(app.args())) {
    show_main_window(app);
  } else if (!tray_available) {
    if (auto window = app.window(kMainLabel)) (void)window->request(shell::WindowRequest::Minimize);
  }
  return std::nullopt;
}

void handle_tray_menu_event(shell::App& app, const std::string& item_id) {
  // These ids must match the menu built in app_setup; an unmatched id does nothing.
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "hide") {
    hide_main_window(app);
  } else if (item_id == "quit") {
    handle_end_request(app);
  }
}

void handle_end_request(shell::App& app) { app.exit(0); }

void handle_tray_icon_event(shell::App& app, const shell::TrayPointerEvent& event) {
  if (event.kind == shell::PointerKind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Up) {
    show_main_window(app);
  }
}

void handle_window_event(shell::App& app, shell::Window&, shell::HostWindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  // Set on both paths, so closing the window does not end the program.
  event.prevent_close = true;
  if (app.tray_available()) hide_main_window(app);
  else minimize_main_window(app);
}

void handle_tray_availability(shell::App& app, bool available) {
  if (available) return;
  log_no_tray();
  auto window = app.window(kMainLabel);
  if (window && !window->info().visible) (void)window->request(shell::WindowRequest::Minimize);
}

void handle_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string&) {
  // Judges the arguments of the second launch, not app.args() of the running program.
  if (!has_background_flag(args)) show_main_window(app);
}

}  // namespace quorvane::host
