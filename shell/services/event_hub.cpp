/*
 * Carries events between webviews and messages from native code to a page. A listen call stores
 * the webview, event name and handler under a new number; emit looks for the listeners of a name
 * and passes each message to the sink attached for that webview. A webview without a sink receives
 * nothing, so it must be attached before messages are sent. One mutex guards the sinks, the
 * listeners and the next number, and it is released before a sink runs.
 */
#include "shell/services/event_hub.h"

#include <vector>

namespace quorvane::shell::services {

namespace {
constexpr const char* kInvalidName = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// The pointer leads into `args` and is valid only as long as they are; null means that the member
// is missing or that `args` is not an object.
const nlohmann::json* member(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

// Takes a plain string or an object with a "label" string. Anything else gives an empty label,
// which emit_to refuses.
std::string target_label(const nlohmann::json* target) {
  if (!target || target->is_null()) return {};
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object()) {
    auto label = target->find("label");
    if (label != target->end() && label->is_string()) return label->get<std::string>();
  }
  return {};
}
}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Goes byte by byte over ASCII ranges, so letters outside ASCII are refused: "chat:new-message"
  // passes, "chat.new" does not.
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void EventHub::attach(const std::string& webview_label, Sink sink) {
  std::lock_guard lock(mutex_);
  // A second attach for the same label replaces the earlier sink.
  sinks_[webview_label] = std::move(sink);
}

void EventHub::forget(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  // Removes only the webview's listeners. Its sink stays, so open channels still deliver and a new
  // listen works without another attach.
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    it = it->second.webview == webview_label ? listeners_.erase(it) : std::next(it);
  }
}

std::optional<Channel> EventHub::channel(const BridgeCall& call, const nlohmann::json& argument) {
  if (!argument.is_object()) return std::nullopt;
  auto id = argument.find("__channel__");
  if (id == argument.end() || !id->is_number_integer()) return std::nullopt;
  // The sink is looked up for each message and not kept, so a replaced sink takes effect at once
  // and a message with no sink is dropped. The channel holds `this`, so the hub must outlive it.
  return Channel([this, webview = call.label, handler = id->get<std::int64_t>()](const nlohmann::json& message) {
    Sink sink;
    {
      std::lock_guard lock(mutex_);
      auto it = sinks_.find(webview);
      if (it == sinks_.end()) return;
      sink = it->second;
    }
    sink(nlohmann::json{{"kind", "channel"}, {"handler", handler}, {"message", message}});
  });
}

MaybeError EventHub::emit(std::string_view event, const nlohmann::json& payload, std::string_view target) {
  if (!is_valid_event_name(event)) return std::string(kInvalidName);
  // The messages are gathered first, so a listener that is dropped while an earlier sink runs
  // still gets its message from this round.
  std::vector<std::pair<Sink, nlohmann::json>> deliveries;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) {
      if (listener.event != event) continue;
      // An empty target means every webview that listens.
      if (!target.empty() && listener.webview != target) continue;
      auto sink = sinks_.find(listener.webview);
      if (sink == sinks_.end()) continue;
      deliveries.emplace_back(sink->second, nlohmann::json{{"kind", "event"},
                                                           {"handler", listener.handler},
                                                           {"event", event},
                                                           {"id", id},
                                                           {"payload", payload}});
    }
  }
  // Sinks run outside the lock: they may call back into the hub.
  for (auto& [sink, message] : deliveries) sink(message);
  return std::nullopt;
}

void EventHub::invoke(std::string_view command, BridgeCall call) {
  const nlohmann::json* event = member(call.args, "event");
  if (command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to") {
    if (!event || !event->is_string()) {
      call.responder.reject("invalid args `event` for command `" + std::string(command) + "`: command " +
                            std::string(command) + " missing required key event");
      return;
    }
    if (!is_valid_event_name(event->get_ref<const std::string&>())) {
      call.responder.reject(kInvalidName);
      return;
    }
  }
  const std::string name = event ? event->get<std::string>() : std::string();
  if (command == "listen") {
    const nlohmann::json* handler = member(call.args, "handler");
    if (!handler || !handler->is_number_integer()) {
      call.responder.reject("invalid args `handler` for command `listen`: expected an integer");
      return;
    }
    std::int64_t id;
    {
      std::lock_guard lock(mutex_);
      // Numbering and storing happen under one lock, so two listens cannot get the same number.
      id = next_id_++;
      listeners_[id] = Listener{call.label, name, handler->get<std::int64_t>()};
    }
    call.responder.resolve(id);
  } else if (command == "unlisten") {
    const nlohmann::json* id = member(call.args, "eventId");
    if (!id || !id->is_number_integer()) {
      call.responder.reject("invalid args `eventId` for command `unlisten`: expected an integer");
      return;
    }
    {
      std::lock_guard lock(mutex_);
      auto it = listeners_.find(id->get<std::int64_t>());
      // A page may only drop its own listeners.
      if (it != listeners_.end() && it->second.webview == call.label && it->second.event == name) {
        listeners_.erase(it);
      }
    }
    call.responder.resolve(nullptr);
  } else if (command == "emit" || command == "emit_to") {
    const nlohmann::json* payload = member(call.args, "payload");
    std::string target;
    if (command == "emit_to") {
      target = target_label(member(call.args, "target"));
      // Refused here because `emit` would take an empty target to mean all webviews.
      if (target.empty()) {
        call.responder.reject("invalid args `target` for command `emit_to`: expected a label");
        return;
      }
    }
    // The name was checked above, so the result, which reports only a bad name, is not looked at.
    // A missing payload is sent as null.
    emit(name, payload ? *payload : nlohmann::json(nullptr), target);
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject("Command plugin:event|" + std::string(command) + " not found");
  }
}

}  // namespace quorvane::shell::services
