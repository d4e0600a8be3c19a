/*
 * Turns the secret store's results into command results, passing on the store's own error text.
 * Each command makes one store call and hands it the arrival time it was given.
 */
#include "commands/token_commands.h"

namespace quorvane::commands {

namespace {

CommandResult<Unit> from_status(const platform::Status& status) {
  if (!status.ok()) return text_to_command_error(status.error());
  return Unit{};
}

}  // namespace

CommandResult<Unit> session_token_store(platform::SecretStore& store, std::string_view token, Asked asked) {
  return from_status(store.store(token, asked));
}

CommandResult<std::optional<std::string>> session_token_read(platform::SecretStore& store, Asked asked) {
  auto read = store.read(asked);
  if (!read.ok()) return text_to_command_error(read.error());
  // An empty optional passes through as success: no token is not an error.
  return std::move(read.value());
}

CommandResult<Unit> session_token_clear(platform::SecretStore& store, Asked asked) {
  return from_status(store.clear(asked));
}

}  // namespace quorvane::commands
