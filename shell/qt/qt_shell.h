#pragma once
// The Qt backend of the shell: builds the application from a Builder, creates the configured
// windows with their web views on the application scheme, and runs the main loop.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/builder.h"
#include "shell/services/event_hub.h"
#include "shell/services/window_service.h"

namespace quorvane::shell::qt {

struct WindowConfig {
  std::string label;
  std::string page;  // address inside the application, "index.html"
  std::string title;
  double width = 800, height = 600;
  std::optional<Size> min_size;
  std::array<std::uint8_t, 4> background{0, 0, 0, 255};  // RGBA
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
};

// One answer of the application scheme.
struct AssetReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> policy;  // for HTML: placed as the first element of the head
};
using AssetServer = std::function<AssetReply(std::string_view path)>;

struct ShellConfig {
  std::string identifier;  // scopes the single-instance socket
  std::vector<WindowConfig> windows;
  std::optional<Image> default_window_icon;
  Admission admission;
  AssetServer assets;
  // The interface's language (BCP 47, "ru"): the web engine's own texts and Qt's dialogs speak
  // it; empty: the desktop's.
  std::string language;
  // Persistent profile storage and its HTTP cache; empty: a profile that keeps nothing.
  std::filesystem::path webview_data_dir;
  // An unrecoverable error inside a handler on the main thread; ends the process.
  std::function<void(const std::string& message)> handler_failure;
};

// How the run ended: the process exit code, or the error that the host turns into a fatal report.
struct RunOutcome {
  int exit_code = 0;
  std::optional<std::string> run_error;    // build or loop failure
  std::optional<std::string> setup_error;  // window creation or setup step, full text
};

// Services that the shell provides itself and the host registers in its order.
struct ShellServices {
  std::shared_ptr<services::EventHub> events = std::make_shared<services::EventHub>();
  std::shared_ptr<services::WindowService> windows = std::make_shared<services::WindowService>();
  std::shared_ptr<services::WebviewService> webviews = std::make_shared<services::WebviewService>();
  // Told, on the main thread, when a web view's document goes away: services drop what that page held.
  std::vector<std::function<void(const std::string& webview)>> page_gone;
};

// Runs a host handler from a Qt callback: an exception ends the process through the
// configured handler_failure, never unwinding into Qt.
void run_handler(const std::function<void()>& handler);

// Raw process arguments, program path first.
RunOutcome run_application(Builder builder, ShellConfig config, ShellServices services, std::vector<std::string> args);

// The user's runtime folder for the instance's state: $XDG_RUNTIME_DIR when it is ours and
// private; else a private folder beside the application's cache folder (outside what the page's
// file access reaches). Never the shared temporary folder, where another user can take the name
// first. Throws when there is neither.
std::filesystem::path runtime_dir(const std::string& identifier);

// The single-instance service: a second launch hands over its arguments and working directory
// to the running instance and ends this launch with code 0.
using SecondInstanceHandler = std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;
Plugin single_instance_plugin(std::string identifier, SecondInstanceHandler handler);

}  // namespace quorvane::shell::qt
