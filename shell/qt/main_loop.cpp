// The main loop: the Qt application in the interface's language, the plugins in their order,
// the configured windows and the setup step, then the loop until the program ends.
#include "shell/qt/qt_shell.h"

#include <QApplication>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "shell/qt/end_signals.h"
#include "shell/qt/interface_language.h"
#include "shell/qt/qt_app.h"
#include "shell/qt/scheme_handler.h"

namespace quorvane::shell::qt {

namespace {

std::function<void(const std::string&)> handler_failure;

}  // namespace

void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    if (handler_failure) handler_failure(e.what());
    std::abort();
  } catch (...) {
    if (handler_failure) handler_failure("unknown failure");
    std::abort();
  }
}

RunOutcome run_application(Builder builder, ShellConfig config, ShellServices services, std::vector<std::string> args) {
  register_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt reads no option of ours: it sees the program name, and the web engine its language.
  static std::string program = args.empty() ? std::string("quorvane") : args.front();
  static std::string language = engine_language_switch(config.language);
  static char* qt_argv[] = {program.data(), language.data(), nullptr};
  static int qt_argc = config.language.empty() ? 1 : 2;
  if (!config.language.empty()) use_interface_language(config.language);
  QApplication application(qt_argc, qt_argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!config.language.empty() && !install_interface_translations(config.language)) {
    std::cerr << "Qt's translations for \"" << config.language << "\" are missing; its own dialogs stay in English\n";
  }

  handler_failure = config.handler_failure;
  RunOutcome outcome;
  auto app = std::make_unique<QtApp>(builder, config, services, std::move(args));
  // Plugins that initialised are torn down, newest first, while the application still exists.
  std::vector<std::function<void()>> teardowns;
  struct Teardown {
    std::vector<std::function<void()>>& steps;
    ~Teardown() {
      for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
    }
  } teardown{teardowns};
  try {
    for (auto& plugin : builder.plugins()) {
      if (!plugin.init) continue;
      auto code = plugin.init(*app);
      if (plugin.teardown) teardowns.push_back(plugin.teardown);
      if (code) {
        outcome.exit_code = *code;
        return outcome;
      }
    }
    app->init_profile();
    app->register_services();
  } catch (const std::exception& e) {
    outcome.run_error = e.what();
    return outcome;
  }

  // The loop is ready: every configured window first, then the setup step, once.
  try {
    for (const auto& window : config.windows) app->create_window(window);
  } catch (const std::exception& e) {
    outcome.setup_error = e.what();
    return outcome;
  }
  if (auto& setup = builder.setup_step()) {
    MaybeError error;
    try {
      error = setup(*app);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (error) {
      outcome.setup_error = "error encountered during setup hook: " + *error;
      return outcome;
    }
  }
  // An end request from the system takes the host's own road out, inside the loop.
  EndSignals end_signals(
      [&builder, &app] {
    if (auto& handler = builder.end_request()) run_handler([&] { handler(*app); });
      },
      nullptr);
  outcome.exit_code = QApplication::exec();
  app->leave_desktop();
  return outcome;
}

}  // namespace quorvane::shell::qt
