#pragma once
// The secret in the user's protected storage through Qt Keychain (the Secret Service on Linux,
// the credential store on Windows). Never falls back to a file: without a keyring every call
// answers the storage's error. Jobs run on a thread of their own with an event loop. A job the
// storage does not finish within the answer limit of its call (a keyring waiting on an unlock
// prompt) is left behind, to delete itself if it ever finishes, and the call answers an error;
// a call whose limit ran out while it waited for the thread starts no job. Once the store is
// being destroyed, the job it waits on is left behind at once and no call starts another.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/secret_store.h"

class QEventLoop;
class QThread;
class QObject;

namespace quorvane::platform {

inline constexpr std::chrono::milliseconds kKeychainAnswerLimit{10'000};

// Needs a QCoreApplication for its whole life.
class KeychainSecretStore : public SecretStore {
 public:
  // `service` names the application ("dev.quorvane.client"), `key` the entry.
  KeychainSecretStore(std::string service, std::string key,
                      std::chrono::milliseconds answer_limit = kKeychainAnswerLimit);
  ~KeychainSecretStore() override;
  KeychainSecretStore(const KeychainSecretStore&) = delete;
  KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

  Status store(std::string_view secret, Clock::time_point asked) override;
  Result<std::optional<std::string>> read(Clock::time_point asked) override;
  Status clear(Clock::time_point asked) override;
  void leave() override;

  // Another entry of the same service whose jobs run on this store's thread: Qt Keychain takes
  // jobs from one thread only, so a second store of its own would break both. It must end
  // before this store does.
  std::unique_ptr<SecretStore> entry(std::string key);

 private:
  friend class KeychainEntry;
  Status store_under(const std::string& key, std::string_view secret, Clock::time_point asked);
  Result<std::optional<std::string>> read_under(const std::string& key, Clock::time_point asked);
  Status clear_under(const std::string& key, Clock::time_point asked);

  std::string service_;
  std::string key_;
  std::chrono::milliseconds answer_limit_;
  // Runs `job` on the thread, unless the store is closing; then the answer is `closing`.
  template <typename Job>
  std::optional<std::string> on_thread(Job job);

  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;     // lives on thread_
  QEventLoop* waiting_ = nullptr;  // the wait for a job, on thread_ only
  std::atomic<bool> closing_ = false;
};

}  // namespace quorvane::platform
