#pragma once
// The "opener" group, each open admitted by the opener's scope tests first:
//   open_url {url, with?}     open_path {path, with?}
// An admitted address or file is handed to the system's default handler. With an update gate,
// an admitted path opens only when it verifies as an update package, and what opens is its
// verified copy (update_package.h); any other file is refused as the scope refuses.
#include <functional>
#include <optional>
#include <string>

#include "context/fs_scope.h"
#include "context/grants.h"
#include "platform/result.h"
#include "shell/services/update_package.h"
#include "shell/service.h"

namespace quorvane::shell::services {

// Opens a URL (or a local file, when `is_path`) with the system's default handler.
using Launcher = std::function<platform::Status(const std::string& target, bool is_path)>;

class OpenerService : public Service {
 public:
  // `grants` lives as long as the program (the access authority's table).
  OpenerService(const GrantTable& grants, PathVariables variables, Launcher launcher,
                std::optional<UpdatePackageGate> gate = std::nullopt)
      : grants_(grants), variables_(std::move(variables)), launcher_(std::move(launcher)), gate_(std::move(gate)) {}
  std::string_view group() const override { return "opener"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  const GrantTable& grants_;
  PathVariables variables_;
  Launcher launcher_;
  std::optional<UpdatePackageGate> gate_;
};

}  // namespace quorvane::shell::services
