#pragma once
// One secret under its current name in a store that may still hold it under a former one: the
// first read that finds nothing under the current name takes the secret from the former name,
// keeps it under the current one and removes the former, so it is found there once. Store and
// clear touch the current name only. The calls run one at a time. The former store ends first,
// so it may be an entry of the current one.
#include <memory>
#include <mutex>

#include "platform/secret_store.h"

namespace quorvane::platform {

class RenamedSecretStore : public SecretStore {
 public:
  RenamedSecretStore(std::unique_ptr<SecretStore> current, std::unique_ptr<SecretStore> former);
  ~RenamedSecretStore() override;
  RenamedSecretStore(const RenamedSecretStore&) = delete;
  RenamedSecretStore& operator=(const RenamedSecretStore&) = delete;

  Status store(std::string_view secret, Clock::time_point asked) override;
  Result<std::optional<std::string>> read(Clock::time_point asked) override;
  Status clear(Clock::time_point asked) override;
  void leave() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<SecretStore> current_;
  std::unique_ptr<SecretStore> former_;  // declared after current_: destroyed before it
};

}  // namespace quorvane::platform
