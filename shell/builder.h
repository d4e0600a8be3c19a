#pragma once
// The application builder: state, services in the order they initialise, the invoke handler,
// the setup step and the window-event handlers. The Qt backend builds and runs it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/service.h"
#include "shell/state_store.h"

namespace quorvane::shell {

// Handles a call whose name is not a service command. True when the name is known and the call
// is (or will be) answered; false leaves it unanswered for the shell to reject.
using InvokeHandler = std::function<bool(BridgeCall call)>;
using SetupStep = std::function<MaybeError(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, HostWindowEvent&)>;
// Called on the main thread when the system asks the program to end (SIGTERM, SIGINT, SIGHUP).
using EndRequestHandler = std::function<void(App&)>;

// One registered service. `init` runs when the application is built, in registration order; it
// throws on error (fatal) and may return an exit code to end this launch at once. `teardown`
// runs, newest first, before the main loop's objects go away.
struct Plugin {
  std::string name;
  std::shared_ptr<Service> service;
  std::function<std::optional<int>(App&)> init;
  std::function<void()> teardown = {};
};

class Builder {
 public:
  // Defaults: a fresh invoke key, a handler that knows no command, no setup step.
  Builder();

  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return state_.manage(std::move(value));
  }
  StateStore& state() { return state_; }

  void add_plugin(Plugin plugin) { plugins_.push_back(std::move(plugin)); }
  void add_service(std::shared_ptr<Service> service);
  void invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  void setup(SetupStep step) { setup_ = std::move(step); }
  void on_window_event(WindowEventHandler handler) { window_handlers_.push_back(std::move(handler)); }
  void on_end_request(EndRequestHandler handler) { end_request_ = std::move(handler); }
  // Runs in the main frame of every application page before the page's own scripts.
  void add_page_script(std::string script) { page_scripts_.push_back(std::move(script)); }

  const std::string& invoke_key() const { return invoke_key_; }
  std::vector<Plugin>& plugins() { return plugins_; }
  InvokeHandler& handler() { return invoke_handler_; }
  SetupStep& setup_step() { return setup_; }
  std::vector<WindowEventHandler>& window_handlers() { return window_handlers_; }
  EndRequestHandler& end_request() { return end_request_; }
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }

 private:
  std::string invoke_key_;
  StateStore state_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_handler_;
  SetupStep setup_;
  std::vector<WindowEventHandler> window_handlers_;
  EndRequestHandler end_request_;
  std::vector<std::string> page_scripts_;
};

}  // namespace quorvane::shell
