#pragma once
// Test double of the protected storage: keeps the secret in memory; can be told to fail.
#include <mutex>
#include <optional>
#include <string>

#include "platform/secret_store.h"

namespace quorvane::platform {

class MemorySecretStore : public SecretStore {
 public:
  ~MemorySecretStore() override { wait_for_holds(); }

  Status store(std::string_view secret, Clock::time_point) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure.empty()) return Status::failure(failure);
    secret_ = std::string(secret);
    return Status::success();
  }
  Result<std::optional<std::string>> read(Clock::time_point) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure.empty()) return Result<std::optional<std::string>>::failure(failure);
    return Result<std::optional<std::string>>::success(secret_);
  }
  Status clear(Clock::time_point) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure.empty()) return Status::failure(failure);
    secret_.reset();
    return Status::success();
  }

  // Non-empty: every operation fails with this text. Set before the store is shared.
  std::string failure;

 private:
  std::mutex mutex_;
  std::optional<std::string> secret_;
};

}  // namespace quorvane::platform
