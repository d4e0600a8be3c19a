#include "host/run.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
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
#include "host/host_commands.h"
#include "host/fatal.h"
#include "host/window_policy.h"
#include "platform/keychain_secret_store.h"
#include "platform/qt_ring_player.h"
#include "platform/renamed_secret_store.h"
#include "platform/xtest_input_injector.h"
#include "shell/asset_serving.h"
#include "shell/services/autostart_service.h"
#include "shell/builder.h"
#include "shell/page_script.h"
#include "shell/qt/qt_shell.h"
#include "context/fs_scope.h"
#include "shell/services/app_service.h"
#include "shell/services/dialog_service.h"
#include "shell/services/fs_service.h"
#include "shell/services/opener_service.h"
#include "shell/services/partial_files.h"
#include "shell/services/qt_desktop.h"
#include "shell/services/base_dirs.h"
#include "shell/services/event_hub_channel.h"
#include "shell/services/exe_replace.h"
#include "shell/services/global_shortcut_service.h"
#include "shell/services/path_service.h"
#include "shell/services/resources.h"
#include "shell/services/unavailable_service.h"
#include "shell/services/updater_service.h"
#include "platform/global_keys.h"

namespace quorvane::host {

namespace {

// The version of our own shell layer, as the app group reports it.
constexpr const char* kShellVersion = "1.0.0";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr const char* kContextThread = "app-context";
// glibc's threshold for blocks it maps on their own, held at its starting value. Left to itself
// it rises to the size of each mapped block freed, so the window's frames (1150 x 760 copies of
// 3.4 MB each, made at every flush and by the software renderer) come from the heap instead, and
// a burst of repaints (a sign-in, a new page) left some 10 MB of freed frames resident in it.
constexpr int kMmapThreshold = 128 * 1024;

struct ContextJob {
  const RunInputs* inputs;
  AssetTable table;
  std::optional<AppContext> context;
};

void* context_thread_entry(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  // Named from inside, so the name is there before the build starts.
  pthread_setname_np(pthread_self(), kContextThread);
  try {
    job->context.emplace(job->inputs->build_context(job->table));
  } catch (const std::exception& e) {
    report_fatal(kContextThread, e.what());
  } catch (...) {
    report_fatal(kContextThread, "unknown failure");
  }
  return nullptr;
}

}  // namespace

AppContext build_context_on_thread(const RunInputs& inputs, AssetTable table) {
  ContextJob job{&inputs, std::move(table), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, context_thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "The generated application context failed while it was being created." << std::endl;
    std::_Exit(kFatalExit);
  }
  return std::move(*job.context);
}

namespace {

// A service that can only be made once the main loop's application exists (it needs Qt): its
// group is known from the start, the service itself comes with the plugin's initialisation.
class DeferredService : public shell::Service {
 public:
  using Make = std::function<std::shared_ptr<shell::Service>(shell::App&)>;
  DeferredService(std::string group, Make make) : group_(std::move(group)), make_(std::move(make)) {}
  std::string_view group() const override { return group_; }
  void invoke(std::string_view command, shell::BridgeCall call) override {
    if (!inner_) {
      call.responder.reject("Command plugin:" + group_ + "|" + std::string(command) + " not found");
      return;
    }
    inner_->invoke(command, std::move(call));
  }
  shell::Plugin plugin(std::shared_ptr<DeferredService> self) {
    return shell::Plugin{group_, self,
                         [self](shell::App& app) -> std::optional<int> {
                           self->inner_ = self->make_(app);
                           return std::nullopt;
                         },
                         [self] { self->inner_.reset(); }};
  }

 private:
  std::string group_;
  Make make_;
  std::shared_ptr<shell::Service> inner_;
};

// The record of folders that may hold partial files lies in the local data folder, which the
// page's file access does not reach; the download folder is swept whether recorded or not.
std::shared_ptr<shell::services::PartialFiles> partial_files(const shell::services::DirEnvironment& dirs) {
  using shell::services::BaseDirectory;
  auto data = shell::services::resolve_base_directory(BaseDirectory::AppLocalData, dirs);
  auto downloads = shell::services::resolve_base_directory(BaseDirectory::Download, dirs);
  std::vector<std::filesystem::path> always;
  if (downloads.ok()) always.push_back(downloads.value());
  return std::make_shared<shell::services::PartialFiles>(data.ok() ? data.value() / "partial-files" : "",
                                                         std::move(always));
}

// The page's token, one per local data folder, so that two homes on one desktop's keyring keep
// two accounts. The one token kept for every home before is taken once, by the first home that
// finds none of its own.
std::unique_ptr<platform::SecretStore> token_store(const std::string& identifier,
                                                   const shell::services::DirEnvironment& dirs) {
  const std::string former = "session-token";
  auto data = shell::services::resolve_base_directory(shell::services::BaseDirectory::AppLocalData, dirs);
  if (!data.ok()) return std::make_unique<platform::KeychainSecretStore>(identifier, former);
  auto current =
      std::make_unique<platform::KeychainSecretStore>(identifier,
                                                      former + ":" + data.value().lexically_normal().string());
  auto former_entry = current->entry(former);
  return std::make_unique<platform::RenamedSecretStore>(std::move(current), std::move(former_entry));
}

// The application icon as the page shows it, for the start-at-login entry.
std::string app_icon_svg() {
  auto svg = make_asset_source(web_asset_table())->decode_file("/vanel.svg");
  return svg ? std::string(svg->begin(), svg->end()) : std::string();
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
  config.language = std::string(settings::kLanguage);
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
  // access reaches. Without a data folder nothing is kept: a guessable folder in the shared
  // temporary folder could be another user's.
  if (data.ok()) config.webview_data_dir = data.value() / "webview";
  return config;
}

}  // namespace

int run(std::vector<std::string> args, const RunInputs& inputs) {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  // The check mode: the version alone, before any window, engine or instance exists. An install
  // starts a new program this way before it takes this one's place.
  if (std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--version") != args.end()) {
    std::cout << build_context_on_thread(inputs, web_asset_table()).settings.version << std::endl;
    return 0;
  }
  const std::string identifier(settings::kIdentifier);
  const std::filesystem::path executable = own_executable();
  // Filled by step 14; read by services that are made when the application is built.
  auto context_slot = std::make_shared<std::shared_ptr<const AppContext>>();

  // 1. The builder with its defaults: invoke key, the shell's page scripts and its own groups.
  shell::Builder builder;
  shell::qt::ShellServices shell_services;
  auto channel = std::make_shared<shell::services::EventHubChannel>(shell_services.events);
  auto resources = std::make_shared<shell::services::ResourceTable>();
  {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    builder.add_service(std::make_shared<shell::services::PathService>(
        shell::services::DirEnvironment::from_process(identifier, executable), ec ? std::filesystem::path("/") : cwd));
  }
  builder.add_service(std::make_shared<shell::services::AppService>(
      shell::services::AppInfo{std::string(settings::kProductName), std::string(settings::kVersion), identifier,
                               kShellVersion, std::nullopt}));
  builder.add_service(std::make_shared<shell::services::ResourcesService>(resources));
  for (const char* group : {"menu", "tray", "image"}) {
    builder.add_service(std::make_shared<shell::services::UnavailableService>(group));
  }
  // 2-3. Host state, registered before anything can ask for it.
  builder.manage(std::make_shared<commands::ControlState>());
  builder.manage(std::make_shared<commands::ViewerFullscreen>());
  // 4-6. Dialog, file system and opener; they read the grants, so they are made when the
  // application is built. The save dialog's picks widen the file system's scope.
  auto picked = std::make_shared<RuntimeFileScope>();
  auto partials = partial_files(shell::services::DirEnvironment::from_process(identifier, executable));
  auto dialog = std::make_shared<DeferredService>("dialog", [picked, partials](shell::App&) {
    return std::make_shared<shell::services::DialogService>(picked, shell::services::qt_save_picker(), partials);
  });
  builder.add_plugin(dialog->plugin(dialog));
  auto fs = std::make_shared<DeferredService>("fs", [context_slot, picked, identifier, executable, resources,
                                                     channel](shell::App&) {
    const GrantTable& grants = (*context_slot)->authority->grants();
    auto rules = PathRules::compile({&global_scope(grants, "fs")}, PathVariables::from_environment(identifier));
    return std::make_shared<shell::services::FsService>(std::move(rules), picked,
                                                        shell::services::DirEnvironment::from_process(identifier,
                                                                                                      executable),
                                                        resources, channel);
  });
  builder.add_plugin(fs->plugin(fs));
  auto opener = std::make_shared<DeferredService>("opener", [context_slot, identifier, executable](shell::App&) {
    // Verified packages are copied to the local data folder, out of the page's reach.
    auto dirs = shell::services::DirEnvironment::from_process(identifier, executable);
    auto data = shell::services::resolve_base_directory(shell::services::BaseDirectory::AppLocalData, dirs);
    shell::services::UpdatePackageGate gate{(*context_slot)->settings.updater.pubkey,
                                            data.ok() ? data.value() / "verified-updates" : ""};
    return std::make_shared<shell::services::OpenerService>((*context_slot)->authority->grants(),
                                                            PathVariables::from_environment(identifier),
                                                            shell::services::desktop_launcher(), std::move(gate));
  });
  builder.add_plugin(opener->plugin(opener));
  // The opener's link interception.
  builder.add_page_script(shell::opener_click_script());
  // 7. The native command dispatcher as invoke handler.
  auto host = std::make_shared<HostCommands>(identifier, [identifier, executable] {
    Adapters adapters;
    // The record of spare key codes lies beside the single instance's socket: one host per user
    // keeps it. What a killed run left comes back at the first remote input: a display opened at
    // start held up the restart after an update.
    adapters.injectors = std::make_unique<platform::XTestInjectorFactory>(shell::qt::runtime_dir(identifier) /
                                                                          (identifier + "-spare-keys"));
    adapters.ring = std::make_unique<platform::QtRingPlayer>();
    adapters.secrets = token_store(identifier, shell::services::DirEnvironment::from_process(identifier, executable));
    return adapters;
  });
  builder.invoke_handler([host](shell::BridgeCall call) {
    return commands::command_dispatcher(*host, commands::command_call_from_bridge(std::move(call)));
  });
  // 8. The updater, with the compiled-in endpoint and key. An install ends the program as the
  // tray's quit does; the new program starts once the pages and the profile are gone.
  auto restart_requested = std::make_shared<bool>(false);
  auto updater = std::make_shared<DeferredService>("updater", [context_slot, resources, channel, executable,
                                                               restart_requested](shell::App& app) {
    const AppContext& context = **context_slot;
    shell::services::UpdaterSettings settings;
    settings.endpoints = context.settings.updater.endpoints;
    settings.pubkey = context.settings.updater.pubkey;
    settings.current_version = context.settings.version;
    settings.executable = executable;
    settings.restart = [restart_requested, &app] {
      *restart_requested = true;
      handle_end_request(app);
    };
    return std::make_shared<shell::services::UpdaterService>(std::move(settings), resources, channel);
  });
  builder.add_plugin(updater->plugin(updater));
  // 9. Global shortcuts: none until the page registers them.
  auto shortcuts = std::make_shared<shell::services::GlobalShortcutService>(platform::make_x11_global_keys, channel);
  builder.add_service(shortcuts);
  // A reloaded page starts without the old page's shortcuts and handles.
  shell_services.page_gone.push_back([shortcuts](const std::string& webview) { shortcuts->page_gone(webview); });
  shell_services.page_gone.push_back([resources](const std::string& webview) { resources->page_gone(webview); });
  // 10. Single instance.
  builder.add_plugin(shell::qt::single_instance_plugin(identifier, handle_second_instance));
  // Only the one running instance clears what a killed run left half received.
  builder.add_plugin(shell::Plugin{"partial-files", nullptr, [partials](shell::App&) -> std::optional<int> {
                                     partials->sweep();
                                     return std::nullopt;
                                   }});
  // The program an install replaced is kept until the new one has started, as this one has.
  builder.add_plugin(shell::Plugin{"replaced-program", nullptr, [executable](shell::App&) -> std::optional<int> {
                                     shell::services::forget_replaced_program(executable);
                                     return std::nullopt;
                                   }});
  // 11. Start at login with the one launch argument; what a killed write left goes first.
  auto autostart =
      std::make_shared<shell::services::AutostartService>(identifier, std::string(settings::kProductName), executable,
                                                          std::vector<std::string>{"--background"}, app_icon_svg());
  builder.add_plugin(shell::Plugin{"autostart", autostart, [autostart](shell::App&) -> std::optional<int> {
                                     autostart->clear_leftovers();
                                     return std::nullopt;
                                   }});
  // The command host's adapters, after the services, so a second launch never makes them.
  builder.add_plugin(host->plugin());
  // 12-13. Setup step and window events.
  builder.setup(app_setup);
  builder.on_window_event(handle_window_event);
  builder.on_end_request(handle_end_request);

  // 14. The context, on its own thread.
  auto context = std::make_shared<const AppContext>(build_context_on_thread(inputs, web_asset_table()));
  *context_slot = context;

  // 15. Build and run.
  shell::qt::ShellConfig config = shell_config(context);
  config.handler_failure = [](const std::string& message) { fatal(message); };
  const std::vector<std::string> restart_args = window_restart_args(args);
  shell::qt::RunOutcome outcome =
      shell::qt::run_application(std::move(builder), std::move(config), shell_services, std::move(args));
  if (outcome.run_error) fatal("Failed to run Quorvane: " + *outcome.run_error);
  if (outcome.setup_error) fatal("Failed to setup app: " + *outcome.setup_error);
  if (*restart_requested) fatal(shell::services::restart_program(executable, restart_args).error());
  return outcome.exit_code;
}

}  // namespace quorvane::host
