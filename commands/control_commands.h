#pragma once
// Remote control: the grant in ControlState and the injection of one remote input event.
#include <optional>
#include <string_view>

#include "commands/answers.h"
#include "commands/command_host.h"
#include "commands/input_event.h"
#include "platform/input_injector.h"

namespace quorvane::commands {

inline constexpr std::string_view kInvalidGrantSession = "Неверный идентификатор разрешения";
inline constexpr std::string_view kMutexPoisoned = "Mutex poisoned";
inline constexpr std::string_view kControlNotAllowed = "Управление не разрешено или срок истёк";
inline constexpr std::string_view kOutOfRangeCoordinates = "Out-of-range coordinates";
inline constexpr std::string_view kUnsupportedMouseButton = "Unsupported mouse button";
inline constexpr std::string_view kUnsupportedKey = "Unsupported key";

inline constexpr auto kGrantLifetime = std::chrono::seconds(300);

// 24 to 96 characters, each an ASCII letter, digit or '-'.
bool is_valid_grant_session(std::string_view session);

CommandResult<Unit> control_grant(ControlState& state, CommandHost& host, std::string_view session);
CommandResult<Unit> control_input(ControlState& state, CommandHost& host, platform::InputInjectorFactory& injectors,
                                  std::string_view session, const InputEvent& event);
CommandResult<Unit> control_revoke(ControlState& state);

// Maps fractions of the primary display to its pixels (halves away from zero) and moves there.
platform::Status move_pointer_normalized(platform::InputInjector& injector, double x, double y);

// The character the event types as a character (not a named key), if any.
std::optional<char32_t> typed_character(const InputEvent& event);

// Executes one event; the first error met is the outcome.
platform::Status execute_input_event(platform::InputInjector& injector, const InputEvent& event);

}  // namespace quorvane::commands
