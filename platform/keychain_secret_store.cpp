/*
 * Stores, reads and clears secrets by running Qt Keychain jobs on a private thread while the
 * caller blocks. store_under, read_under and clear_under each hand a lambda to on_thread; on the
 * thread it builds the job and passes it to run, which waits in a local event loop. Errors travel
 * back as optional text, where an empty optional means success. leave sets closing_, which is
 * checked on the thread before a job is built. Entries share the thread, the limit and that flag
 * with their store.
 */
#include "platform/keychain_secret_store.h"

#include <optional>
#include <utility>

#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace quorvane::platform {

namespace {

std::string error_text(const QKeychain::Job& job) {
  const QString text = job.errorString();
  return text.isEmpty() ? std::string("The protected storage failed") : text.toStdString();
}

constexpr const char* kSilent = "The protected storage did not answer in time";
constexpr const char* kClosing = "The program is ending";

// Runs one job on the calling thread's event loop, which `waiting` names meanwhile, and hands it
// to `finished` when it ends by `deadline`. A job still running then, or once that loop was
// made to quit, is left to delete itself once it finishes, since the storage may still call
// back into it; the answer is then the timeout error. None starts once the deadline has passed.
template <typename Finished>
std::optional<std::string> run(QKeychain::Job* job, SecretStore::Clock::time_point deadline, QEventLoop*& waiting,
                               Finished finished) {
  // Rounded up, so 0.3 ms left still counts as 1 ms and starts the job; only a deadline reached or
  // passed gives 0 or less.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SecretStore::Clock::now());
  if (left.count() <= 0) {
    // A job that was never started will not delete itself.
    delete job;
    return kSilent;
  }
  // Jobs delete themselves after finishing by default; this one must stay, because its error and
  // data are read after the wait.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  QEventLoop wait;
  QTimer timer;
  timer.setSingleShot(true);
  bool ended = false;
  // With wait as the context object the connection ends when wait is destroyed, so a job left
  // behind that finishes later does not run this lambda on dead locals.
  QObject::connect(job, &QKeychain::Job::finished, &wait, [&] {
    ended = true;
    wait.quit();
  });
  QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
  job->start();
  timer.start(left);
  waiting = &wait;
  wait.exec();
  // Cleared while wait still exists, so that leave cannot quit a destroyed loop. Both sides run on
  // the store's thread, so the pointer needs no lock.
  waiting = nullptr;
  if (!ended) {
    job->setAutoDelete(true);
    return kSilent;
  }
  std::optional<std::string> error = finished(*job);
  delete job;
  return error;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, std::string key, std::chrono::milliseconds answer_limit)
    : service_(std::move(service)),
      key_(std::move(key)),
      answer_limit_(answer_limit),
      thread_(std::make_unique<QThread>()) {
  thread_->setObjectName("quorvane-keychain");
  // It has no parent, since an object with a parent cannot be moved to another thread. Calls
  // queued to it run on thread_, and the deleteLater tied to finished frees it when the thread
  // ends.
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
  thread_->start();
}

KeychainSecretStore::~KeychainSecretStore() {
  // The thread is stopped last, because leave and on_thread both need its event loop. The final
  // wait keeps the QThread from being destroyed while it still runs, which Qt treats as fatal.
  leave();
  wait_for_holds();
  thread_->quit();
  thread_->wait();
}

void KeychainSecretStore::leave() {
  // Repeated calls do nothing. The flag is set before the quit is posted, so a call that reaches
  // the thread after that quit finds it set.
  if (closing_.exchange(true)) return;
  // A job the storage never finishes holds nobody up now: its wait ends, and every call still
  // queued answers without starting one.
  QMetaObject::invokeMethod(
      context_,
      [this] {
    if (waiting_) waiting_->quit();
      },
      Qt::QueuedConnection);
}

template <typename Job>
std::optional<std::string> KeychainSecretStore::on_thread(Job job) {
  // This text remains the answer when the flag is set; otherwise the job's result replaces it.
  // Blocking keeps the captured references alive, but it also means that the store's own thread
  // must not call this, as it would wait for itself.
  std::optional<std::string> error = kClosing;
  QMetaObject::invokeMethod(
      context_,
      [&] {
    if (!closing_) error = job();
      },
      Qt::BlockingQueuedConnection);
  return error;
}

Status KeychainSecretStore::store_under(const std::string& key, std::string_view secret, Clock::time_point asked) {
  const QByteArray data(secret.data(), static_cast<qsizetype>(secret.size()));
  const auto error = on_thread([&] {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(key));
    job->setBinaryData(data);
    // The limit counts from asked, not from the start of the job: with the default of 10 s, a call
    // that waited 4 s for the thread leaves its job 6 s.
    return run(job, asked + answer_limit_, waiting_, [](const QKeychain::Job& done) -> std::optional<std::string> {
      if (done.error() != QKeychain::NoError) return error_text(done);
      return std::nullopt;
    });
  });
  return error ? Status::failure(*error) : Status::success();
}

Result<std::optional<std::string>> KeychainSecretStore::read_under(const std::string& key, Clock::time_point asked) {
  using R = Result<std::optional<std::string>>;
  // Stays empty when the entry does not exist, which is a success and not an error.
  std::optional<std::string> secret;
  const auto error = on_thread([&] {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(key));
    return run(job, asked + answer_limit_, waiting_, [&](const QKeychain::Job& done) -> std::optional<std::string> {
      if (done.error() == QKeychain::NoError) {
        const QByteArray data = static_cast<const QKeychain::ReadPasswordJob&>(done).binaryData();
        secret = std::string(data.constData(), static_cast<std::size_t>(data.size()));
      } else if (done.error() != QKeychain::EntryNotFound) {
        return error_text(done);
      }
      return std::nullopt;
    });
  });
  return error ? R::failure(*error) : R::success(std::move(secret));
}

Status KeychainSecretStore::clear_under(const std::string& key, Clock::time_point asked) {
  const auto error = on_thread([&] {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(key));
    return run(job, asked + answer_limit_, waiting_, [](const QKeychain::Job& done) -> std::optional<std::string> {
      // Deleting an entry that is not there counts as done, so clear can be repeated.
      if (done.error() != QKeychain::NoError && done.error() != QKeychain::EntryNotFound) return error_text(done);
      return std::nullopt;
    });
  });
  return error ? Status::failure(*error) : Status::success();
}

Status KeychainSecretStore::store(std::string_view secret, Clock::time_point asked) {
  return store_under(key_, secret, asked);
}

Result<std::optional<std::string>> KeychainSecretStore::read(Clock::time_point asked) {
  return read_under(key_, asked);
}

Status KeychainSecretStore::clear(Clock::time_point asked) { return clear_under(key_, asked); }

// Declared the store's friend, so it lives beside it rather than in an unnamed namespace.
class KeychainEntry : public SecretStore {
 public:
  // Holds a reference without ownership: the operations use the owner's service, limit and thread,
  // with this entry's key.
  KeychainEntry(KeychainSecretStore& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  ~KeychainEntry() override { wait_for_holds(); }
  KeychainEntry(const KeychainEntry&) = delete;
  KeychainEntry& operator=(const KeychainEntry&) = delete;

  Status store(std::string_view secret, Clock::time_point asked) override {
    return owner_.store_under(key_, secret, asked);
  }
  Result<std::optional<std::string>> read(Clock::time_point asked) override { return owner_.read_under(key_, asked); }
  Status clear(Clock::time_point asked) override { return owner_.clear_under(key_, asked); }
  // Its jobs are its store's: leaving one leaves the store.
  void leave() override { owner_.leave(); }

 private:
  KeychainSecretStore& owner_;
  std::string key_;
};

std::unique_ptr<SecretStore> KeychainSecretStore::entry(std::string key) {
  return std::make_unique<KeychainEntry>(*this, std::move(key));
}

}  // namespace quorvane::platform
