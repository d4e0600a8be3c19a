#pragma once
// The main window's show and hide policy, the tray and its menu, and the second launch.
#include <string>
#include <vector>

#include "shell/app.h"

namespace quorvane::host {

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kWindowHidden = "window-hidden";
inline constexpr const char* kTrayTooltip = "Quorvane — работает в фоне";
inline constexpr const char* kIconMissing = "Application icon is missing";
inline constexpr const char* kNoTray =
    "no system tray: closing the window minimises it, and --background starts it minimised";

// True when an argument, the program path included, is exactly "--background".
bool has_background_flag(const std::vector<std::string>& args);

// The arguments for the program that an install from the window starts in this one's place:
// the same, program path first, but never "--background", so the window comes back.
std::vector<std::string> window_restart_args(const std::vector<std::string>& args);

void show_main_window(shell::App& app);
// Clears the grant (unless its lock is poisoned), tells the page, then hides `main`.
void hide_main_window(shell::App& app);
// As hide_main_window, but `main` is minimised: without a tray the task bar is the way back.
void minimize_main_window(shell::App& app);

shell::MaybeError app_setup(shell::App& app);
void handle_tray_menu_event(shell::App& app, const std::string& item_id);
void handle_tray_icon_event(shell::App& app, const shell::TrayPointerEvent& event);
// The tray went away: log it, and a hidden `main` comes back minimised. A tray that came
// back needs nothing: every decision asks for the tray when it is made.
void handle_tray_availability(shell::App& app, bool available);
void handle_window_event(shell::App& app, shell::Window& window, shell::HostWindowEvent& event);
// SIGTERM, SIGINT, SIGHUP: the same end as the tray's quit item.
void handle_end_request(shell::App& app);
void handle_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorvane::host
