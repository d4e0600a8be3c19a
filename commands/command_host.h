#pragma once
// Everything the native commands need from the host, behind one interface. The host's
// composition root implements it; tests use a double.
#include <filesystem>
#include <memory>

#include "commands/host_state.h"
#include "platform/input_injector.h"
#include "platform/result.h"
#include "platform/ring_player.h"
#include "platform/secret_store.h"

namespace quorvane::commands {

// A handle on the window `main`. Used on the main thread only.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual platform::Result<bool> is_fullscreen() = 0;
  virtual platform::Status set_fullscreen(bool fullscreen) = 0;
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  // Registered state from the shell's state store; nullptr when it was never registered.
  // The pointers stay valid for the life of the process. Any thread.
  virtual ControlState* control_state() = 0;
  virtual ViewerFullscreen* viewer_fullscreen() = 0;

  // The window `main`, or nullptr when there is none. Main thread only.
  virtual std::shared_ptr<MainWindow> find_main_window() = 0;

  // The application cache directory (per-user cache folder joined with the application
  // identifier), or the shell's error text ("unknown path" when the folder is unavailable).
  // Called from worker threads.
  virtual platform::Result<std::filesystem::path> app_cache_dir() = 0;

  // A clock that never goes back (std::chrono::steady_clock in the host). Any thread.
  virtual MonotonicInstant monotonic_now() = 0;

  // Platform adapters, asked for on the main thread while the main loop runs. The host may
  // release them when the loop ends; work that calls them later from a worker takes a hold on
  // the adapter first, and the adapter waits for its holds before it goes.
  virtual platform::InputInjectorFactory& input_injectors() = 0;
  virtual platform::RingPlayer& ring_player() = 0;
  virtual platform::SecretStore& secret_store() = 0;
};

}  // namespace quorvane::commands
