#pragma once
// The page's session token in the user's protected storage. Worker threads.
#include <optional>
#include <string>
#include <string_view>

#include "commands/answers.h"
#include "platform/secret_store.h"

namespace quorvane::commands {

// `asked`: when the page's call came (the store's answer limit counts from there).
using Asked = platform::SecretStore::Clock::time_point;

CommandResult<Unit> session_token_store(platform::SecretStore& store, std::string_view token, Asked asked);
// The stored token, or nullopt when none is stored.
CommandResult<std::optional<std::string>> session_token_read(platform::SecretStore& store, Asked asked);
CommandResult<Unit> session_token_clear(platform::SecretStore& store, Asked asked);

}  // namespace quorvane::commands
