#pragma once
// The ring through Qt Multimedia: a QSoundEffect looping the WAV file on the default audio
// output. The effect lives on a thread of its own with an event loop, so callers on any
// thread only wait for the start to be accepted, never for the sound.
#include <memory>

#include "platform/ring_player.h"

class QThread;
class QObject;
class QSoundEffect;

namespace quorvane::platform {

// Needs a QCoreApplication (or QGuiApplication) for its whole life.
class QtRingPlayer : public RingPlayer {
 public:
  QtRingPlayer();
  ~QtRingPlayer() override;
  QtRingPlayer(const QtRingPlayer&) = delete;
  QtRingPlayer& operator=(const QtRingPlayer&) = delete;

  bool start_loop(const std::filesystem::path& wav) override;
  void stop() override;

 private:
  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;      // lives on thread_
  QSoundEffect* effect_ = nullptr;  // lives on thread_; only touched there
};

}  // namespace quorvane::platform
