#pragma once
// The host's shared state used by the native commands; one value of each per process, kept in
// the shell's state store and registered before the dispatcher is installed.
#include <chrono>
#include <optional>
#include <string>

#include "shell/poison_mutex.h"

namespace quorvane::commands {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// The one remote-control grant: the session exactly as granted, valid until expires_at.
struct ControlGrant {
  std::string session;
  MonotonicInstant expires_at;
};

// No grant when empty; a new grant replaces the old one. Hiding the main window clears it
// unless the lock is poisoned.
using ControlState = shell::PoisonMutex<std::optional<ControlGrant>>;

// The main window's own fullscreen flag saved while the screen viewer holds it fullscreen.
using ViewerFullscreen = shell::PoisonMutex<std::optional<bool>>;

}  // namespace quorvane::commands
