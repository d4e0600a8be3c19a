#pragma once
// The screen viewer's fullscreen switch and the incoming-call ring.
#include <string_view>

#include "commands/answers.h"
#include "commands/command_host.h"

namespace quorvane::commands {

inline constexpr std::string_view kWindowUnavailable = "Окно недоступно";
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";
inline constexpr std::string_view kRingFileName = "incoming-call.wav";

// Main thread. Holds the ViewerFullscreen lock while it reads and sets the window's state.
CommandResult<Unit> desktop_screen_fullscreen(CommandHost& host, ViewerFullscreen& saved, bool active);

// Worker thread. A start rewrites the ring file and loops it; false when no sound output
// can be opened. A stop always answers true.
CommandResult<bool> incoming_ring(CommandHost& host, platform::RingPlayer& player, bool active);

}  // namespace quorvane::commands
