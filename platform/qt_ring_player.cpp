/*
 * Plays a looping WAV on a private thread, to which start, stop and teardown are sent as blocking
 * calls. effect_ is created, watched and deleted there. start_loop answers true once the sound is
 * loaded, without waiting to hear it. Because the calls block, they must come from a thread other
 * than the player's own.
 */
#include "platform/qt_ring_player.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace quorvane::platform {

namespace {

// How long a start may take to open the file and the output before it counts as failed.
constexpr int kStartTimeoutMs = 5000;

}  // namespace

QtRingPlayer::QtRingPlayer() : thread_(std::make_unique<QThread>()) {
  thread_->setObjectName("quorvane-ring");
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
  thread_->start();
}

QtRingPlayer::~QtRingPlayer() {
  wait_for_holds();
  // The effect must go on its own thread while that thread's event loop still runs; after quit
  // this blocking call would never return.
  QMetaObject::invokeMethod(
      context_,
      [this] {
    delete effect_;
    effect_ = nullptr;
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

bool QtRingPlayer::start_loop(const std::filesystem::path& wav) {
  bool started = false;
  const QUrl source = QUrl::fromLocalFile(QString::fromStdString(wav.string()));
  QMetaObject::invokeMethod(
      context_,
      [this, source, &started] {
    // A new start replaces whatever plays.
    delete effect_;
    effect_ = nullptr;
    // Looked up at each start, so a changed default output is used from the next start on.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) return;
    effect_ = new QSoundEffect(output);
    effect_->setLoopCount(QSoundEffect::Infinite);
    // The file is rewritten before every start, so it is loaded anew each time.
    effect_->setSource(source);
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(effect_, &QSoundEffect::statusChanged, &wait, [&] {
      if (effect_->status() == QSoundEffect::Ready || effect_->status() == QSoundEffect::Error) wait.quit();
    });
    effect_->play();
    // The status may have settled already, and waiting for a signal that has passed would last the
    // full timeout.
    if (effect_->status() != QSoundEffect::Ready && effect_->status() != QSoundEffect::Error) {
      timeout.start(kStartTimeoutMs);
      wait.exec();
    }
    // After a timeout the status is not Ready either, so it is handled like an Error.
    started = effect_->status() == QSoundEffect::Ready;
    if (!started) {
      delete effect_;
      effect_ = nullptr;
    }
      },
      Qt::BlockingQueuedConnection);
  return started;
}

void QtRingPlayer::stop() {
  QMetaObject::invokeMethod(
      context_,
      [this] {
    // Deleting the effect ends the sound; on a null pointer the delete does nothing, so stop can
    // be repeated.
    delete effect_;
    effect_ = nullptr;
      },
      Qt::BlockingQueuedConnection);
}

}  // namespace quorvane::platform
