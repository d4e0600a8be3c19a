#pragma once
// The page's session token in the user's protected storage. Worker threads.
#include <optional>
#include <string>
#include <string_view>

#include "commands/answers.h"
#include "platform/secret_store.h"

namespace quorvane::commands {

CommandResult<Unit> session_token_store(platform::SecretStore& store, std::string_view token);
// The stored token, or nullopt when none is stored.
CommandResult<std::optional<std::string>> session_token_read(platform::SecretStore& store);
CommandResult<Unit> session_token_clear(platform::SecretStore& store);

}  // namespace quorvane::commands
