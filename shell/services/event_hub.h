#pragma once
// Application events to the page, and the page's "event" service group: listen, unlisten,
// emit and emit_to. Each web view registers a sink that carries messages into its page.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/service.h"

namespace quorvane::shell::services {

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool is_valid_event_name(std::string_view name);

// A page-side channel passed as a call argument ({"__channel__": id}); each send reaches the
// page's handler of that channel. Copyable, usable from any thread.
class Channel {
 public:
  using Send = std::function<void(const nlohmann::json& message)>;
  explicit Channel(Send send) : send_(std::move(send)) {}
  void send(const nlohmann::json& message) const { send_(message); }

 private:
  Send send_;
};

class EventHub : public Service {
 public:
  using Sink = std::function<void(const nlohmann::json& message)>;

  std::string_view group() const override { return "event"; }
  void invoke(std::string_view command, BridgeCall call) override;

  // A web view's page channel; replaces an earlier sink of the same label.
  void attach(const std::string& webview_label, Sink sink);
  // The page of this web view went away (reload, close): its listeners go with it.
  void forget(const std::string& webview_label);

  // The channel named by a call argument of the calling web view; nothing when the argument is
  // not a channel.
  std::optional<Channel> channel(const BridgeCall& call, const nlohmann::json& argument);

  // To every listener of the event, in every web view; `target` empty means all.
  MaybeError emit(std::string_view event, const nlohmann::json& payload, std::string_view target = {});

 private:
  struct Listener {
    std::string webview;
    std::string event;
    std::int64_t handler;
  };
  std::mutex mutex_;
  std::map<std::string, Sink> sinks_;
  std::map<std::int64_t, Listener> listeners_;
  std::int64_t next_id_ = 1;
};

}  // namespace quorvane::shell::services
