#pragma once
// Test support: drives a Service with one call and keeps its answer.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/service.h"

namespace quorvane::shell::services::testing_support {

struct Answer {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
};

struct Call {
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();
  BridgeCall call;
  Call(std::string command, nlohmann::json args, std::string label = "main")
      : call{std::move(command), std::move(args), std::move(label), "quorvane://localhost",
             Responder([a = answer](bool ok, nlohmann::json v) {
               a->answered = true;
               a->ok = ok;
               a->value = std::move(v);
             })} {}
};

// Calls `command` of the service and returns the answer (which may still be pending).
inline std::shared_ptr<Answer> invoke(Service& service, const std::string& command, nlohmann::json args,
                                      std::string label = "main") {
  Call c("plugin:" + std::string(service.group()) + "|" + command, std::move(args), std::move(label));
  auto answer = c.answer;
  service.invoke(command, std::move(c.call));
  return answer;
}

}  // namespace quorvane::shell::services::testing_support
