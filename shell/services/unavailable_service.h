#pragma once
// Groups the page is granted but this platform does not offer (menu, tray, image): every
// command answers that it is not available here.
#include <string>

#include "shell/service.h"

namespace quorvane::shell::services {

class UnavailableService : public Service {
 public:
  explicit UnavailableService(std::string group) : group_(std::move(group)) {}
  std::string_view group() const override { return group_; }
  void invoke(std::string_view command, BridgeCall call) override {
    call.responder.reject("Command plugin:" + group_ + "|" + std::string(command) +
                          " is not available on this platform");
  }

 private:
  std::string group_;
};

}  // namespace quorvane::shell::services
