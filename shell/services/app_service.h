#pragma once
// The "app" group: what the application says about itself.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "shell/service.h"

namespace quorvane::shell::services {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string shell_version;
  // How the program was packaged; null when it runs as a plain executable.
  std::optional<std::string> bundle_type;
};

class AppService : public Service {
 public:
  explicit AppService(AppInfo info) : info_(std::move(info)) {}
  std::string_view group() const override { return "app"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  AppInfo info_;
  std::mutex mutex_;
  // Application-level listeners by web view, event and channel. This platform raises no
  // application-level events, so they are only kept until removed.
  std::set<std::tuple<std::string, std::string, std::int64_t>> listeners_;
};

}  // namespace quorvane::shell::services
