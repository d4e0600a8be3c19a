/*
 * Answers the page's questions about the application and keeps its listener registrations. invoke
 * compares the command with one name after another: facts come straight from info_, listener
 * commands check the event name and change listeners_ under mutex_, and an unknown command is
 * rejected. The argument readers throw ArgError, which the catch at the end turns into a
 * rejection.
 */
#include "shell/services/app_service.h"

#include "shell/services/event_hub.h"
#include "shell/services/args.h"
#include "shell/services/page_channel.h"

namespace quorvane::shell::services {

void AppService::invoke(std::string_view command, BridgeCall call) {
  try {
    Args args(command, call.args);
    if (command == "name") return call.responder.resolve(info_.name);
    if (command == "version") return call.responder.resolve(info_.version);
    if (command == "identifier") return call.responder.resolve(info_.identifier);
    if (command == "shell_version") return call.responder.resolve(info_.shell_version);
    if (command == "supports_multiple_windows") return call.responder.resolve(true);
    if (command == "bundle_type") {
      // Both branches are made json so that they share one type; without a bundle type the page
      // receives null.
      return call.responder.resolve(info_.bundle_type ? nlohmann::json(*info_.bundle_type) : nlohmann::json(nullptr));
    }
    if (command == "register_listener" || command == "remove_listener") {
      const std::string event = args.text("event");
      if (!is_valid_event_name(event)) {
        return call.responder.reject("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
      }
      if (command == "register_listener") {
        auto handler = channel_argument(call, "handler");
        // fail does not return, so handler is set where its id is used below.
        if (!handler) args.fail("handler", "a channel");
        std::lock_guard lock(mutex_);
        // The set holds a combination of label, event and channel once, so registering it twice
        // still takes a single removal.
        listeners_.emplace(call.label, event, handler->id);
      } else {
        const std::int64_t id = args.integer("channelId");
        std::lock_guard lock(mutex_);
        // The label is part of the key, so a window cannot remove a listener registered under
        // another label; that too ends as "not found".
        if (listeners_.erase({call.label, event, id}) == 0) {
          return call.responder.reject("listener for event " + event + " with channel id " + std::to_string(id) +
                                       " not found");
        }
      }
      return call.responder.resolve(nullptr);
    }
    call.responder.reject("Command plugin:app|" + std::string(command) + " not found");
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
