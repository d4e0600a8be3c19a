#pragma once
// One secret of this application in the user's protected storage. Calls block until the
// storage answers and may come from any thread. Error texts never contain the secret.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Replaces any stored secret.
  virtual Status store(std::string_view secret) = 0;
  // The stored secret, or nullopt when none is stored.
  virtual Result<std::optional<std::string>> read() = 0;
  // Removes the stored secret; success also when none was stored.
  virtual Status clear() = 0;
};

}  // namespace quorvane::platform
