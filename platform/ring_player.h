#pragma once
// Plays one WAV file in a loop until stopped. Safe to call from any thread.
#include <filesystem>

namespace quorvane::platform {

class RingPlayer {
 public:
  virtual ~RingPlayer() = default;
  // Starts looping the file, replacing any sound this player plays. False when no sound output
  // can be opened or the file cannot be played; nothing plays then.
  virtual bool start_loop(const std::filesystem::path& wav) = 0;
  // Stops any sound of this player; nothing happens when none plays.
  virtual void stop() = 0;
};

}  // namespace quorvane::platform
