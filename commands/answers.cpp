/*
 * Turns typed command results into replies made of a success flag and a JSON value. The public
 * responders each fix a type and share one template, which passes a failure's JSON on unchanged.
 */
#include "commands/answers.h"

#include <utility>

namespace quorvane::commands {

namespace {

template <typename T>
void respond(ReplySlot& slot, CommandResult<T> result) {
  if (auto* failure = std::get_if<CommandFailure>(&result)) {
    deliver_command_reply(slot, CommandReply{false, std::move(failure->value)});
    return;
  }
  // Decided at compile time, so no JSON conversion is ever needed for Unit; the page gets null.
  if constexpr (std::is_same_v<T, Unit>) {
    deliver_command_reply(slot, CommandReply{true, nullptr});
  } else {
    deliver_command_reply(slot, CommandReply{true, nlohmann::json(std::move(std::get<T>(result)))});
  }
}

}  // namespace

CommandFailure text_to_command_error(std::string text) { return CommandFailure{nlohmann::json(std::move(text))}; }

void respond_unit_result(ReplySlot& slot, CommandResult<Unit> result) { respond(slot, std::move(result)); }
void respond_bool_result(ReplySlot& slot, CommandResult<bool> result) { respond(slot, std::move(result)); }
void respond_text_result(ReplySlot& slot, CommandResult<std::string> result) { respond(slot, std::move(result)); }

}  // namespace quorvane::commands
