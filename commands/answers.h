#pragma once
// Answer makers: every command result reaches the page through one of these.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"

namespace quorvane::commands {

// The failure value of a call: a JSON string holding the error text.
struct CommandFailure {
  nlohmann::json value;
};

struct Unit {};

// A command's result: its value, or a failure value.
template <typename T>
using CommandResult = std::variant<T, CommandFailure>;

CommandFailure text_to_command_error(std::string text);

void respond_unit_result(ReplySlot& slot, CommandResult<Unit> result);
void respond_bool_result(ReplySlot& slot, CommandResult<bool> result);
void respond_text_result(ReplySlot& slot, CommandResult<std::string> result);

}  // namespace quorvane::commands
