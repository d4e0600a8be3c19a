#include "host/run.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "commands/dispatcher.h"
#include "commands/host_state.h"
#include "context/web_assets.h"
#include "host/command_host.h"
#include "host/fatal.h"
#include "host/window_policy.h"
#include "platform/keychain_secret_store.h"
#include "platform/qt_ring_player.h"
#include "platform/xtest_input_injector.h"
#include "shell/asset_serving.h"
#include "shell/autostart.h"
#include "shell/builder.h"
#include "shell/page_script.h"
#include "shell/qt/qt_shell.h"
#include "shell/services/base_dirs.h"

namespace quorvane::host {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr const char* kContextThread = "app-context";

struct ContextJob {
  const RunInputs* inputs;
  AssetTable table;
  std::optional<AppContext> context;
};

void* context_thread_entry(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context.emplace(job->inputs->build_context(job->table));
  } catch (const std::exception& e) {
    report_fatal(kContextThread, e.what());
  } catch (...) {
    report_fatal(kContextThread, "unknown failure");
  }
  return nullptr;
}

// Runs the context build on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(const RunInputs& inputs, AssetTable table) {
  ContextJob job{&inputs, table, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, context_thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_setname_np(thread, kContextThread);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "The generated application context failed while it was being created." << std::endl;
    std::_Exit(kFatalExit);
  }
  return std::move(*job.context);
}

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

shell::qt::WindowConfig window_config(const WindowSettings& w) {
  shell::qt::WindowConfig config;
  config.label = w.label;
  config.page = w.url;
  config.title = w.title;
  config.width = w.width;
  config.height = w.height;
  if (w.min_width > 0 || w.min_height > 0) config.min_size = shell::Size{w.min_width, w.min_height};
  config.background = {w.background_color.red, w.background_color.green, w.background_color.blue,
                       w.background_color.alpha};
  config.visible = w.visible;
  config.decorations = w.decorations;
  config.resizable = w.resizable;
  config.fullscreen = w.fullscreen;
  config.maximized = w.maximized;
  config.always_on_top = w.always_on_top;
  return config;
}

// The shell's view of the context: windows, icon, admission and the asset scheme.
shell::qt::ShellConfig shell_config(std::shared_ptr<const AppContext> context) {
  shell::qt::ShellConfig config;
  config.identifier = context->settings.identifier;
  for (const auto& w : context->settings.windows) {
    if (w.create) config.windows.push_back(window_config(w));
  }
  if (const auto& icon = context->default_window_icon) {
    config.default_window_icon = shell::Image{icon->rgba, icon->width, icon->height};
  }
  config.admission = [context](const std::string& command, const shell::Caller& caller,
                               const shell::Origin& origin) -> std::optional<std::string> {
    CallSite site{command, caller.window_label, caller.webview_label,
                  origin.local ? CallOrigin::Local() : CallOrigin::Remote(origin.url)};
    Admission admission = admit_call(*context->authority, site);
    if (!admission.admitted) return admission.refusal;
    return std::nullopt;
  };
  const std::string policy = policy_text(context->settings.csp);
  config.assets = [context, policy](std::string_view path) {
    shell::AssetResponse response = shell::serve_asset(*context->assets, path, policy);
    shell::qt::AssetReply reply;
    reply.status = response.status;
    reply.content_type = response.content_type;
    reply.body.assign(response.body.begin(), response.body.end());
    reply.policy = response.policy;
    return reply;
  };
  auto dirs = shell::services::DirEnvironment::from_process(context->settings.identifier, own_executable());
  auto data = shell::services::resolve_base_directory(shell::services::BaseDirectory::AppLocalData, dirs);
  // The web view's storage lives outside the application cache folder that the page's file
  // access reaches.
  config.webview_data_dir = data.ok() ? data.value() / "webview"
                                      : std::filesystem::temp_directory_path() / (context->settings.identifier + "-webview");
  return config;
}

}  // namespace

int run(std::vector<std::string> args, const RunInputs& inputs) {
  const std::string identifier(settings::kIdentifier);

  // 1. The builder with its defaults: invoke key and the shell's page scripts.
  shell::Builder builder;
  // 2-3. Host state, registered before anything can ask for it.
  builder.manage(std::make_shared<commands::ControlState>());
  builder.manage(std::make_shared<commands::ViewerFullscreen>());
  // 6. The opener's link interception.
  builder.add_page_script(shell::opener_click_script());
  // 7. The native command dispatcher as invoke handler.
  auto host = std::make_shared<HostCommands>(builder.state(), identifier, [identifier] {
    Adapters adapters;
    adapters.injectors = std::make_unique<platform::XTestInjectorFactory>();
    adapters.ring = std::make_unique<platform::QtRingPlayer>();
    adapters.secrets = std::make_unique<platform::KeychainSecretStore>(identifier, "session-token");
    return adapters;
  });
  builder.invoke_handler([host](shell::BridgeCall call) {
    return commands::command_dispatcher(*host, commands::command_call_from_bridge(std::move(call)));
  });
  // 10. Single instance.
  builder.add_plugin(shell::qt::single_instance_plugin(identifier, handle_second_instance));
  // 11. Start at login with the one launch argument.
  builder.add_service(std::make_shared<shell::AutostartService>(identifier, std::string(settings::kProductName),
                                                                own_executable(), std::vector<std::string>{"--background"}));
  // The command host's adapters, after the services, so a second launch never makes them.
  builder.add_plugin(host->plugin());
  // 12-13. Setup step and window events.
  builder.setup(app_setup);
  builder.on_window_event(handle_window_event);

  // 14. The context, on its own thread.
  auto context = std::make_shared<const AppContext>(build_context_on_thread(inputs, web_asset_table()));

  // 15. Build and run.
  shell::qt::ShellConfig config = shell_config(context);
  shell::qt::RunOutcome outcome = shell::qt::run_application(std::move(builder), std::move(config), {}, std::move(args));
  if (outcome.run_error) fatal("Failed to run Quorvane: " + *outcome.run_error);
  if (outcome.setup_error) fatal("Failed to setup app: " + *outcome.setup_error);
  return outcome.exit_code;
}

}  // namespace quorvane::host
