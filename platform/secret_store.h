#pragma once
// One secret of this application in the user's protected storage. Calls block until the
// storage answers and may come from any thread. Error texts never contain the secret.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/in_use.h"
#include "platform/result.h"

namespace quorvane::platform {

class SecretStore {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SecretStore() = default;
  // Each call names when its caller asked: a store with an answer limit counts the limit from
  // there, so a call that waited behind an unanswered one is not given a whole limit more.
  // Replaces any stored secret.
  virtual Status store(std::string_view secret, Clock::time_point asked) = 0;
  // The stored secret, or nullopt when none is stored.
  virtual Result<std::optional<std::string>> read(Clock::time_point asked) = 0;
  // Removes the stored secret; success also when none was stored.
  virtual Status clear(Clock::time_point asked) = 0;

  // Ends every wait on the storage at once, for the program's end: a call in progress answers
  // an error, and none starts another. A store over other stores leaves them too; each
  // implementation's destructor leaves first, so its wait for the holds is not a storage's.
  virtual void leave() {}

  // Taken by every piece of work that will call this store later from another thread, and
  // dropped when that work is done.
  InUse::Hold hold() { return in_use_.hold(); }

 protected:
  // Every implementation's destructor calls this first: the store outlives every hold.
  void wait_for_holds() { in_use_.wait_unheld(); }

 private:
  InUse in_use_;
};

}  // namespace quorvane::platform
