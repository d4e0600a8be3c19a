#pragma once
// The page's "window" and "webview" groups: queries of the windows and their web views, and
// the maximize toggle. Each window holds exactly one web view with the same label.
#include <string_view>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/service.h"

namespace quorvane::shell::services {

class WindowService : public Service {
 public:
  std::string_view group() const override { return "window"; }
  void invoke(std::string_view command, BridgeCall call) override;
  void attach(App& app) { app_ = &app; }

 private:
  App* app_ = nullptr;
};

class WebviewService : public Service {
 public:
  std::string_view group() const override { return "webview"; }
  void invoke(std::string_view command, BridgeCall call) override;
  void attach(App& app) { app_ = &app; }

 private:
  App* app_ = nullptr;
};

// Registers both groups; they learn the application when it is built.
Plugin window_plugin(std::shared_ptr<WindowService> service);
Plugin webview_plugin(std::shared_ptr<WebviewService> service);

}  // namespace quorvane::shell::services
