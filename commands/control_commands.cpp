/*
 * Grants one session the right to control this machine for a limited time, and carries out its
 * pointer, scroll and key events while the grant holds. The shared state is one optional grant
 * behind a lock: granting replaces it, revoking empties it, and each input checks it before an
 * injector is created. Events are then translated into injector calls, with positions given as
 * fractions of the primary display. Refusals and injector errors come back as text, not as
 * exceptions.
 */
#include "commands/control_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "platform/utf8.h"

namespace quorvane::commands {

namespace {

CommandFailure error(std::string_view text) { return text_to_command_error(std::string(text)); }

// Saturating conversion; a value that is not a number gives 0.
std::int32_t to_i32(double v) {
  // Has to come first: NaN fails both comparisons below and would reach the cast, which is
  // undefined for it as for values out of range.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

bool is_ascii_alnum_or_dash(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

struct NamedKeyEntry {
  std::string_view name;
  platform::NamedKey key;
};

constexpr std::array<NamedKeyEntry, 10> kNamedKeys{{
    {" ", platform::NamedKey::space},
    {"Tab", platform::NamedKey::tab},
    {"Enter", platform::NamedKey::enter},
    {"Escape", platform::NamedKey::escape},
    {"Delete", platform::NamedKey::del},
    {"Backspace", platform::NamedKey::backspace},
    {"ArrowUp", platform::NamedKey::arrow_up},
    {"ArrowDown", platform::NamedKey::arrow_down},
    {"ArrowLeft", platform::NamedKey::arrow_left},
    {"ArrowRight", platform::NamedKey::arrow_right},
}};

// The match is exact and case-sensitive: "Enter" is found, "enter" is not.
const NamedKeyEntry* named_key(const std::string& key) {
  for (const auto& entry : kNamedKeys) {
    if (key == entry.name) return &entry;
  }
  return nullptr;
}

// One character of the basic multilingual plane other than the space and the controls.
std::optional<char32_t> typed_character(const std::string& key) {
  // Named keys are pressed as keys, not typed, so they give no character here.
  if (named_key(key)) return std::nullopt;
  const auto c = platform::single_bmp_character(key);
  if (c && *c > 0x20 && (*c < 0x7f || *c > 0x9f)) return c;
  return std::nullopt;
}

// Names are tried before characters, so " " becomes a click of the space key while "a" is typed.
// Text that is neither, such as "F5", fails as unsupported.
platform::Status press_key(platform::InputInjector& injector, const std::string& key) {
  if (const NamedKeyEntry* entry = named_key(key)) return injector.key_click(entry->key);
  if (const auto c = typed_character(key)) return injector.type_character(*c);
  return platform::Status::failure(std::string(kUnsupportedKey));
}

}  // namespace

std::optional<char32_t> typed_character(const InputEvent& event) {
  const auto* key = std::get_if<KeyEvent>(&event);
  return key ? typed_character(key->key) : std::nullopt;
}

// Both limits are inclusive; a UUID with dashes, at 36 characters, passes.
bool is_valid_grant_session(std::string_view session) {
  return session.size() >= 24 && session.size() <= 96 &&
         std::all_of(session.begin(), session.end(), is_ascii_alnum_or_dash);
}

// A new grant replaces the one before it, whichever session held that, and its lifetime starts
// afresh. An invalid session leaves the current grant as it was.
CommandResult<Unit> control_grant(ControlState& state, CommandHost& host, std::string_view session) {
  if (!is_valid_grant_session(session)) return error(kInvalidGrantSession);
  ControlGrant grant{std::string(session), host.monotonic_now() + kGrantLifetime};
  auto guard = state.lock();
  if (guard.poisoned()) return error(kMutexPoisoned);
  *guard = std::move(grant);
  return Unit{};
}

CommandResult<Unit> control_input(ControlState& state, CommandHost& host, platform::InputInjectorFactory& injectors,
                                  std::string_view session, const InputEvent& event) {
  // The grant's check, under the lock and only there.
  const auto refusal = [&]() -> std::optional<std::string_view> {
    auto guard = state.lock();
    if (guard.poisoned()) return kMutexPoisoned;
    // A missing grant, another session and an expired grant all get the same answer. Expiry is
    // inclusive: at the very instant of expires_at the input is already refused.
    if (!guard->has_value() || (*guard)->session != session) return kControlNotAllowed;
    if (host.monotonic_now() >= (*guard)->expires_at) return kControlNotAllowed;
    return std::nullopt;
  };
  if (const auto refused = refusal()) return error(*refused);
  // The lock is released: nothing below may hold it while input is injected.
  auto injector = injectors.create();
  if (!injector.ok()) return text_to_command_error(injector.error());
  // An input that has to wait (a key code for its character) goes only while the grant holds.
  injector.value()->go_on_while([&] { return !refusal(); });
  // The condition set above takes the lock anew whenever it is asked, so no guard may be alive
  // during this call. It refers to locals of this function, which outlive the injector because
  // that is reset below.
  platform::Status outcome = execute_input_event(*injector.value(), event);
  injector.value().reset();  // releases anything still held before the answer
  if (!outcome.ok()) return text_to_command_error(outcome.error());
  return Unit{};
}

// Clears the grant of any session, and succeeds when there is none.
CommandResult<Unit> control_revoke(ControlState& state) {
  auto guard = state.lock();
  if (guard.poisoned()) return error(kMutexPoisoned);
  guard->reset();
  return Unit{};
}

platform::Status move_pointer_normalized(platform::InputInjector& injector, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1) {
    return platform::Status::failure(std::string(kOutOfRangeCoordinates));
  }
  auto size = injector.primary_display_size();
  if (!size.ok()) return platform::Status::failure(size.error());
  // Scaling by size minus one makes 1.0 land on the last pixel, not one past it. At a width of
  // 1920, 0.5 gives 959.5, rounded to 960, and 1.0 gives 1919.
  const double last_x = static_cast<double>(size.value().width - 1);
  const double last_y = static_cast<double>(size.value().height - 1);
  // std::round takes halves away from zero.
  return injector.move_pointer(to_i32(std::round(x * last_x)), to_i32(std::round(y * last_y)));
}

platform::Status execute_input_event(platform::InputInjector& injector, const InputEvent& event) {
  if (const auto* move = std::get_if<MoveEvent>(&event)) return move_pointer_normalized(injector, move->x, move->y);
  if (const auto* click = std::get_if<ClickEvent>(&event)) {
    // The pointer has to be in place before the button goes down; if the move fails, no click is
    // sent.
    if (auto moved = move_pointer_normalized(injector, click->x, click->y); !moved.ok()) return moved;
    if (click->button == "left") return injector.click(platform::MouseButton::left);
    if (click->button == "right") return injector.click(platform::MouseButton::right);
    return platform::Status::failure(std::string(kUnsupportedMouseButton));
  }
  if (const auto* scroll = std::get_if<ScrollEvent>(&event)) {
    // Limits one event to five steps either way: a delta of 12 scrolls 5, and -9 scrolls -5.
    return injector.scroll_vertical(std::clamp<std::int32_t>(scroll->delta, -5, 5));
  }
  // Whatever is left must be a key event; std::get throws if the variant holds another type that
  // has no branch above.
  return press_key(injector, std::get<KeyEvent>(event).key);
}

}  // namespace quorvane::commands
