/*
 * Reads typed arguments out of a command call and words the refusals. Each typed reader goes
 * through one template: find the key in the payload, hand the JSON to a reader, and wrap a refusal
 * from either step in the same error text. State and the application handle come from the host
 * instead, without touching the payload.
 */
#include "commands/arguments.h"

#include <utility>

namespace quorvane::commands {

namespace {

CommandFailure invalid_args(std::string_view key, const CommandCall& call, const std::string& reason) {
  return text_to_command_error("invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + reason);
}

// Without a `session` key, control_input is answered with: invalid args `session` for command
// `control_input`: command control_input missing required key session.
template <typename T, typename Reader>
CommandResult<T> take(const CommandCall& call, std::string_view key, Reader reader) {
  auto found = lookup_command_argument(call, key);
  if (auto* refusal = std::get_if<Refusal>(&found)) return invalid_args(key, call, refusal->reason);
  auto value = reader(*std::get<const nlohmann::json*>(found));
  if (auto* refusal = std::get_if<Refusal>(&value)) return invalid_args(key, call, refusal->reason);
  return std::move(std::get<0>(value));
}

}  // namespace

CommandFailure unregistered_state_error(std::string_view type, std::string_view command) {
  return text_to_command_error("state `" + std::string(type) + "` is not registered: argument `state` of command `" +
                               std::string(command) + "`");
}

CommandResult<ControlState*> get_managed_state(CommandHost& host, const CommandCall& call) {
  if (ControlState* state = host.control_state()) return state;
  return unregistered_state_error("ControlState", call.command);
}

// The handle owns nothing: it holds a pointer to the host and a view of the label, so it must not
// outlive either.
AppHandle get_app_handle_argument(CommandHost& host, const CommandCall& call) {
  return AppHandle{&host, call.window_label};
}

Read<const nlohmann::json*> lookup_command_argument(const CommandCall& call, std::string_view key) {
  if (key.empty())
    return Refusal{"command " + call.command + " has an argument with no name with a non-optional value"};
  const auto* json = std::get_if<nlohmann::json>(&call.payload);
  if (!json) {
    return Refusal{"command " + call.command + " expected a value for key " + std::string(key) +
                   " but the IPC call used a bytes payload"};
  }
  if (json->is_object()) {
    // The pointer leads into the call's own payload and is good only while that call lives
    // unchanged. A key present with a null value counts as found; the reader decides about it.
    auto it = json->find(key);
    if (it != json->end()) return &*it;
  }
  return Refusal{"command " + call.command + " missing required key " + std::string(key)};
}

CommandResult<bool> take_bool_argument(const CommandCall& call, std::string_view key) {
  return take<bool>(call, key, read_bool);
}

CommandResult<std::uint32_t> take_u32_argument(const CommandCall& call, std::string_view key) {
  return take<std::uint32_t>(call, key, read_u32);
}

CommandResult<std::string> take_string_argument(const CommandCall& call, std::string_view key, bool secret) {
  return take<std::string>(call, key, [secret](const nlohmann::json& value) -> Read<std::string> {
    // Turned away before read_string sees it, so that this refusal is built from the type alone.
    if (secret && !value.is_string())
      return Refusal{"invalid type: " + describe_json_type(value) + ", expected a string"};
    return read_string(value);
  });
}

CommandResult<InputEvent> take_input_event_argument(const CommandCall& call, std::string_view key) {
  return take<InputEvent>(call, key, read_input_event);
}

}  // namespace quorvane::commands
