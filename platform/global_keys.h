#pragma once
// System-wide key combinations: the page's accelerator texts ("Control+Shift+M", "F8") parsed
// into modifiers and a key, and the watch that reports each press and release while the keys
// still reach the focused program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::platform {

enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4, kSuper = 8 };

struct Accelerator {
  unsigned modifiers = 0;
  // A named key as keyboard events name it ("F8", "ArrowUp", "Tab", "Space"), or one printable
  // ASCII character (letters in upper case).
  std::string key;
  // Key names compare without regard to letter case ("f8" is "F8").
  bool operator==(const Accelerator& other) const;
};

// Modifier words in any letter case: Control/Ctrl/CommandOrControl/CmdOrCtrl, Alt/Option,
// Shift, Super/Meta/Cmd/Command; then exactly one key, last.
Result<Accelerator> parse_accelerator(std::string_view text);

enum class KeyState { Pressed, Released };

class GlobalKeys {
 public:
  // Called on the watching thread for each press and release of a registered combination;
  // holding a combination down gives one press, however often the keyboard repeats it.
  using Handler = std::function<void(std::int64_t id, KeyState state)>;
  virtual ~GlobalKeys() = default;
  // Watches the combination for `id`; the error text when the system refuses it (another
  // program grabs it).
  virtual Status grab(std::int64_t id, const Accelerator& accelerator) = 0;
  virtual void ungrab(std::int64_t id) = 0;
};

// On the X display's root window, served by a thread of their own: a lone key through XInput2's
// raw key events, with no grab, pressed whatever modifiers are held with it; a combination with
// modifiers grabbed for its press only, with exactly those modifiers. Fails
// when no display can be opened or the server lacks XInput 2.1.
Result<std::unique_ptr<GlobalKeys>> make_x11_global_keys(GlobalKeys::Handler handler);

}  // namespace quorvane::platform
