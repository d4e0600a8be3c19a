/*
 * Connects the native commands to the running application through app_ and adapters_. Both are
 * filled when the plugin returned by plugin() is initialised and emptied by its teardown, so the
 * lookups of state and window give null outside that span. The cache folder and the clock do not
 * depend on it.
 */
#include "host/host_commands.h"

#include <chrono>

#include "host/window_policy.h"
#include "shell/services/base_dirs.h"

namespace quorvane::host {

namespace {

class MainWindowHandle : public commands::MainWindow {
 public:
  // Shares ownership, so the window object lives at least as long as the handle.
  explicit MainWindowHandle(std::shared_ptr<shell::Window> window) : window_(std::move(window)) {}
  platform::Result<bool> is_fullscreen() override { return platform::Result<bool>::success(window_->is_fullscreen()); }
  platform::Status set_fullscreen(bool fullscreen) override {
    // A returned value means failure; an empty one means the change was accepted.
    auto error = window_->set_fullscreen(fullscreen);
    return error ? platform::Status::failure(*error) : platform::Status::success();
  }

 private:
  std::shared_ptr<shell::Window> window_;
};

}  // namespace

// The application's own store: the builder's moves into the application when it is built.
commands::ControlState* HostCommands::control_state() {
  return app_ ? app_->state().try_get<commands::ControlState>() : nullptr;
}

commands::ViewerFullscreen* HostCommands::viewer_fullscreen() {
  return app_ ? app_->state().try_get<commands::ViewerFullscreen>() : nullptr;
}

std::shared_ptr<commands::MainWindow> HostCommands::find_main_window() {
  if (!app_) return nullptr;
  auto window = app_->window(kMainLabel);
  // Each call makes a new handle, so handles must not be compared to tell windows apart.
  return window ? std::make_shared<MainWindowHandle>(std::move(window)) : nullptr;
}

platform::Result<std::filesystem::path> HostCommands::app_cache_dir() {
  auto env = shell::services::DirEnvironment::from_process(identifier_, {});
  return shell::services::resolve_base_directory(shell::services::BaseDirectory::AppCache, env);
}

commands::MonotonicInstant HostCommands::monotonic_now() { return std::chrono::steady_clock::now(); }

shell::Plugin HostCommands::plugin() {
  return shell::Plugin{"commands", nullptr,
                       [this](shell::App& app) -> std::optional<int> {
                         // The callbacks capture this, so the HostCommands object must outlive the
                         // plugin.
                         app_ = &app;
                         adapters_ = make_adapters_();
                         return std::nullopt;
                       },
                       [this] {
    // Assigning an empty Adapters destroys the three adapters, and references handed out earlier
    // dangle from here on.
    adapters_ = Adapters{};
    app_ = nullptr;
                       }};
}

}  // namespace quorvane::host
