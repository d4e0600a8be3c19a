#pragma once
// PageChannel over the shell's event hub, which already carries channel messages to each page.
#include <memory>

#include "shell/services/event_hub.h"
#include "shell/services/page_channel.h"

namespace quorvane::shell::services {

class EventHubChannel : public PageChannel {
 public:
  explicit EventHubChannel(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}
  void send(const ChannelRef& channel, const nlohmann::json& message) override {
    BridgeCall call{{}, {}, channel.webview, {}, Responder([](bool, nlohmann::json) {})};
    if (auto c = hub_->channel(call, nlohmann::json{{"__channel__", channel.id}})) c->send(message);
  }

 private:
  std::shared_ptr<EventHub> hub_;
};

}  // namespace quorvane::shell::services
