#pragma once
// HostCommands: what the native commands reach of the host (state, the main window, the cache
// folder and the platform adapters).
#include <functional>
#include <memory>
#include <string>

#include "commands/command_host.h"
#include "shell/app.h"
#include "shell/builder.h"

namespace quorvane::host {

// The platform adapters; made once the main loop's application object exists, which the Qt ones
// need for their whole life.
struct Adapters {
  std::unique_ptr<platform::InputInjectorFactory> injectors;
  std::unique_ptr<platform::RingPlayer> ring;
  std::unique_ptr<platform::SecretStore> secrets;
};

class HostCommands : public commands::CommandHost {
 public:
  HostCommands(std::string identifier, std::function<Adapters()> make_adapters)
      : identifier_(std::move(identifier)), make_adapters_(std::move(make_adapters)) {}

  commands::ControlState* control_state() override;
  commands::ViewerFullscreen* viewer_fullscreen() override;
  std::shared_ptr<commands::MainWindow> find_main_window() override;
  platform::Result<std::filesystem::path> app_cache_dir() override;
  commands::MonotonicInstant monotonic_now() override;
  // Commands come from the page only, so the adapters exist by then.
  platform::InputInjectorFactory& input_injectors() override { return *adapters_.injectors; }
  platform::RingPlayer& ring_player() override { return *adapters_.ring; }
  platform::SecretStore& secret_store() override { return *adapters_.secrets; }

  // Learns the application and makes the adapters when the application is built; releases the
  // adapters before the main loop's objects go.
  shell::Plugin plugin();

 private:
  std::string identifier_;
  std::function<Adapters()> make_adapters_;
  Adapters adapters_;
  shell::App* app_ = nullptr;
};

}  // namespace quorvane::host
