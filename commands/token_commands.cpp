#include "commands/token_commands.h"

namespace quorvane::commands {

namespace {

CommandResult<Unit> from_status(const platform::Status& status) {
  if (!status.ok()) return text_to_command_error(status.error());
  return Unit{};
}

}  // namespace

CommandResult<Unit> session_token_store(platform::SecretStore& store, std::string_view token) {
  return from_status(store.store(token));
}

CommandResult<std::optional<std::string>> session_token_read(platform::SecretStore& store) {
  auto read = store.read();
  if (!read.ok()) return text_to_command_error(read.error());
  return std::move(read.value());
}

CommandResult<Unit> session_token_clear(platform::SecretStore& store) { return from_status(store.clear()); }

}  // namespace quorvane::commands
