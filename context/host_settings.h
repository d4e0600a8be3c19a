#pragma once
// The host's compiled-in configuration: names, version, the one window, the content security
// policy, the development server address and the updater's settings.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "context/build_config.h"
#include "context/version.h"

namespace quorvane {

// A compiled-in value that does not parse; ends the context build.
class ContextBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0xFF;
  bool operator==(const Rgba&) const = default;
};

// The one window `main`. Lengths in logical pixels; unset optionals take the shell's defaults.
struct WindowSettings {
  std::string label;
  std::string url;  // inside the application, served from the asset table
  std::string title;
  bool create = true;  // created by the shell when the main loop is ready
  bool visible = false;
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true;
  bool decorations = true, shadow = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  Rgba background_color;
  bool drag_drop_enabled = false;  // drops reach the page as web drag-and-drop
  bool use_https_scheme = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
  bool javascript_enabled = true;
  bool autofill = true;
  std::optional<bool> devtools;               // the shell's default
  std::optional<bool> background_throttling;  // the shell's default
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The directives as one text: name and sources separated by blanks, joined by "; ", ending ";".
std::string policy_text(const std::vector<CspDirective>& directives);

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
};

// Parses "scheme://host[:port][/path]"; nothing when the text is not of that form.
std::optional<Url> parse_url(std::string_view text);

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // Base64 text of a minisign public-key document; empty in development builds without a key.
  std::string pubkey;
  std::string windows_install_mode;
};

struct HostSettings {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::vector<CspDirective> csp;
  Url dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;
};

struct ProductInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

namespace settings {
inline constexpr std::string_view kProductName = "Quorvane";
inline constexpr std::string_view kVersion = build::kVersion;
inline constexpr std::string_view kIdentifier = "dev.quorvane.client";
// The interface's language (the page's <html lang>), which the web engine and Qt's dialogs speak too.
inline constexpr std::string_view kLanguage = "ru";
inline constexpr std::string_view kMainWindow = "main";
// The shell's own origins that the policy names beside the application's.
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
inline constexpr std::string_view kAssetOrigin = "http://asset.localhost";
inline constexpr std::string_view kDevUrl = "http://127.0.0.1:1420/";
}  // namespace settings

// Each piece as the context build makes it, in its order. The origin is the server origin of
// this build (scheme://host[:port]).
std::string product_name();
std::string version_text();
std::string identifier();
WindowSettings main_window_settings();
std::vector<CspDirective> content_security_policy(std::string_view server_origin);
Url dev_server_url();  // throws ContextBuildError when the address does not parse
std::string frontend_dist();
std::vector<std::string> bundle_icons();
UpdaterSettings updater_settings(std::string_view server_origin, std::string_view pubkey);
ProductInfo product_info();  // throws ContextBuildError when the version does not parse

}  // namespace quorvane
