#pragma once
// Extraction of command arguments: host-supplied ones (state, app) and JSON ones by key.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/answers.h"
#include "commands/command_host.h"
#include "commands/dispatcher.h"
#include "commands/input_event.h"
#include "commands/json_reading.h"

namespace quorvane::commands {

// The application handle of the calling web view.
struct AppHandle {
  CommandHost* host;
  std::string_view window_label;
};

// The shell's answer for a state that was never registered.
CommandFailure unregistered_state_error(std::string_view type, std::string_view command);

CommandResult<ControlState*> get_managed_state(CommandHost& host, const CommandCall& call);
AppHandle get_app_handle_argument(CommandHost& host, const CommandCall& call);

// The value under `key` in the payload's top-level object, or the refusal's reason.
Read<const nlohmann::json*> lookup_command_argument(const CommandCall& call, std::string_view key);

CommandResult<bool> take_bool_argument(const CommandCall& call, std::string_view key);
CommandResult<std::uint32_t> take_u32_argument(const CommandCall& call, std::string_view key);
// A `secret` argument's refusal names only the JSON type of what was sent, never its value.
CommandResult<std::string> take_string_argument(const CommandCall& call, std::string_view key, bool secret = false);
CommandResult<InputEvent> take_input_event_argument(const CommandCall& call, std::string_view key);

}  // namespace quorvane::commands
