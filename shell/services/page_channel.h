#pragma once
// Messages from a service to a channel that the page passed as a call argument
// ({"__channel__": id}): download progress, shortcut presses, file-watch events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/service.h"

namespace quorvane::shell::services {

// One channel of one page: the calling web view's label and the page's handler id.
struct ChannelRef {
  std::string webview;
  std::int64_t id = 0;
};

// Posts to the page. Implemented by the shell over its page transport; any thread.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  virtual void send(const ChannelRef& channel, const nlohmann::json& message) = 0;
};

// Told when a web view's document goes away (a reload or a navigation): what a service holds for
// that page ends with it, so the next document starts clean and old channel ids reach nobody.
class PageObserver {
 public:
  virtual ~PageObserver() = default;
  virtual void page_gone(const std::string& webview) = 0;
};

// The channel named by argument `name` of the call, or nothing when it is not a channel.
inline std::optional<ChannelRef> channel_argument(const BridgeCall& call, std::string_view name) {
  if (!call.args.is_object()) return std::nullopt;
  auto arg = call.args.find(std::string(name));
  if (arg == call.args.end() || !arg->is_object()) return std::nullopt;
  auto id = arg->find("__channel__");
  if (id == arg->end() || !id->is_number_integer()) return std::nullopt;
  return ChannelRef{call.label, id->get<std::int64_t>()};
}

}  // namespace quorvane::shell::services
