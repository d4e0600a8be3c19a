#pragma once
// Plays one WAV file in a loop until stopped. Safe to call from any thread.
#include <filesystem>

#include "platform/in_use.h"

namespace quorvane::platform {

class RingPlayer {
 public:
  virtual ~RingPlayer() = default;
  // Starts looping the file, replacing any sound this player plays. False when no sound output
  // can be opened or the file cannot be played; nothing plays then.
  virtual bool start_loop(const std::filesystem::path& wav) = 0;
  // Stops any sound of this player; nothing happens when none plays.
  virtual void stop() = 0;

  // Taken by every piece of work that will call this player later from another thread, and
  // dropped when that work is done.
  InUse::Hold hold() { return in_use_.hold(); }

 protected:
  // Every implementation's destructor calls this first: the player outlives every hold.
  void wait_for_holds() { in_use_.wait_unheld(); }

 private:
  InUse in_use_;
};

}  // namespace quorvane::platform
