#include "platform/keychain_secret_store.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

namespace quorvane::platform {

namespace {

// Runs one job to its end on the calling thread's event loop.
void run(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop wait;
  QObject::connect(&job, &QKeychain::Job::finished, &wait, &QEventLoop::quit);
  job.start();
  wait.exec();
}

std::string error_text(const QKeychain::Job& job) {
  const QString text = job.errorString();
  return text.isEmpty() ? std::string("The protected storage failed") : text.toStdString();
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, std::string key)
    : service_(std::move(service)), key_(std::move(key)), thread_(std::make_unique<QThread>()) {
  thread_->setObjectName("quorvane-keychain");
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
  thread_->start();
}

KeychainSecretStore::~KeychainSecretStore() {
  wait_for_holds();
  thread_->quit();
  thread_->wait();
}

Status KeychainSecretStore::store(std::string_view secret) {
  Status outcome = Status::success();
  const QByteArray data(secret.data(), static_cast<qsizetype>(secret.size()));
  QMetaObject::invokeMethod(
      context_,
      [&] {
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key_));
    job.setBinaryData(data);
    run(job);
    if (job.error() != QKeychain::NoError) outcome = Status::failure(error_text(job));
      },
      Qt::BlockingQueuedConnection);
  return outcome;
}

Result<std::optional<std::string>> KeychainSecretStore::read() {
  using R = Result<std::optional<std::string>>;
  R outcome = R::success(std::nullopt);
  QMetaObject::invokeMethod(
      context_,
      [&] {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key_));
    run(job);
    if (job.error() == QKeychain::NoError) {
      const QByteArray data = job.binaryData();
      outcome = R::success(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    } else if (job.error() != QKeychain::EntryNotFound) {
      outcome = R::failure(error_text(job));
    }
      },
      Qt::BlockingQueuedConnection);
  return outcome;
}

Status KeychainSecretStore::clear() {
  Status outcome = Status::success();
  QMetaObject::invokeMethod(
      context_,
      [&] {
    QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key_));
    run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
      outcome = Status::failure(error_text(job));
    }
      },
      Qt::BlockingQueuedConnection);
  return outcome;
}

}  // namespace quorvane::platform
