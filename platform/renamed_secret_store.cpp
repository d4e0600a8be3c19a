#include "platform/renamed_secret_store.h"

#include <utility>

namespace quorvane::platform {

RenamedSecretStore::RenamedSecretStore(std::unique_ptr<SecretStore> current, std::unique_ptr<SecretStore> former)
    : current_(std::move(current)), former_(std::move(former)) {}

RenamedSecretStore::~RenamedSecretStore() {
  leave();
  wait_for_holds();
}

// Without the lock: a call holding it may be the very wait that leaving ends.
void RenamedSecretStore::leave() {
  current_->leave();
  former_->leave();
}

Status RenamedSecretStore::store(std::string_view secret, Clock::time_point asked) {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_->store(secret, asked);
}

Result<std::optional<std::string>> RenamedSecretStore::read(Clock::time_point asked) {
  using R = Result<std::optional<std::string>>;
  std::lock_guard<std::mutex> lock(mutex_);
  auto read = current_->read(asked);
  if (!read.ok() || read.value()) return read;
  auto former = former_->read(asked);
  // The former name is only a fallback: its failure reads as nothing kept there.
  if (!former.ok() || !former.value()) return R::success(std::nullopt);
  // Removed only once the current name holds it, so a failed move finds it again next time.
  if (current_->store(*former.value(), asked).ok()) former_->clear(asked);
  return former;
}

Status RenamedSecretStore::clear(Clock::time_point asked) {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_->clear(asked);
}

}  // namespace quorvane::platform
