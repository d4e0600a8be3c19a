#include "platform/xtest_input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>
// Xlib defines Status as a macro; the name is ours below.
#undef Status

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/key_choice.h"

namespace quorvane::platform {

namespace {

constexpr unsigned kLeftButton = 1;
constexpr unsigned kRightButton = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
// How long programs get to read the map after a spare key code was given a symbol.
constexpr auto kSpareSettle = std::chrono::milliseconds(30);
// How long a spare key code keeps its symbol after a click at least. A program that reads its
// events late looks the key up in the map it fetches then, so a code given another symbol too
// soon would type that one in its place.
constexpr auto kSpareQuiet = std::chrono::seconds(1);

// X errors are reported asynchronously; collect them only while our own requests are flushed,
// then give the previous handler back.
thread_local std::string* pending_error = nullptr;

int record_error(Display* display, XErrorEvent* event) {
  if (pending_error && pending_error->empty()) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    *pending_error = std::string("X server refused the input: ") + text;
  }
  return 0;
}

Status sync(Display* display) {
  std::string error;
  pending_error = &error;
  auto previous = XSetErrorHandler(record_error);
  XSync(display, False);
  XSetErrorHandler(previous);
  pending_error = nullptr;
  if (!error.empty()) return Status::failure(error);
  return Status::success();
}

KeySym named_keysym(NamedKey key) {
  switch (key) {
    case NamedKey::space:
      return XK_space;
    case NamedKey::tab:
      return XK_Tab;
    case NamedKey::enter:
      return XK_Return;
    case NamedKey::escape:
      return XK_Escape;
    case NamedKey::del:
      return XK_Delete;
    case NamedKey::backspace:
      return XK_BackSpace;
    case NamedKey::arrow_up:
      return XK_Up;
    case NamedKey::arrow_down:
      return XK_Down;
    case NamedKey::arrow_left:
      return XK_Left;
    case NamedKey::arrow_right:
      return XK_Right;
  }
  return NoSymbol;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The primary monitor from RandR; the whole screen when RandR names none.
Geometry primary_geometry(Display* display) {
  const int screen = DefaultScreen(display);
  Geometry whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  if (!monitors) return whole;
  Geometry found = whole;
  for (int i = 0; i < count; ++i) {
    if (monitors[i].primary || i == 0) {
      found = Geometry{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
      if (monitors[i].primary) break;
    }
  }
  XRRFreeMonitors(monitors);
  return found;
}

// The server's keyboard map as it is now.
Keymap read_keymap(Display* display) {
  Keymap keymap;
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return keymap;
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    KeyEntry key;
    key.code = static_cast<std::uint8_t>(code);
    const unsigned char info = XkbKeyGroupInfo(xkb, code);
    switch (XkbOutOfRangeGroupAction(info)) {
      case XkbClampIntoRange:
        key.range = GroupRange::clamp;
        break;
      case XkbRedirectIntoRange:
        key.range = GroupRange::redirect;
        break;
      default:
        key.range = GroupRange::wrap;
    }
    key.redirect = XkbOutOfRangeGroupNumber(info);
    const int groups = XkbKeyNumGroups(xkb, code);
    for (int g = 0; g < groups; ++g) {
      const XkbKeyTypePtr type = XkbKeyKeyType(xkb, code, g);
      KeyGroup group;
      group.mask = type->mods.mask;
      for (int i = 0; i < type->map_count; ++i) {
        if (type->map[i].active) group.entries.push_back({type->map[i].mods.mask, type->map[i].level});
      }
      for (int level = 0; level < XkbKeyGroupWidth(xkb, code, g); ++level) {
        group.symbols.push_back(static_cast<std::uint32_t>(XkbKeySymEntry(xkb, code, level, g)));
      }
      key.groups.push_back(std::move(group));
    }
    keymap.groups = std::max(keymap.groups, static_cast<unsigned>(groups));
    keymap.keys.push_back(std::move(key));
  }
  XkbFreeKeyboard(xkb, 0, True);
  return keymap;
}

// The symbols that give the character: its legacy keysym where it has one, and its Unicode
// keysym; the first is the one a spare key is given.
std::vector<std::uint32_t> symbols_of(char32_t c) {
  const std::uint32_t unicode = 0x01000000u | static_cast<std::uint32_t>(c);
  const xkb_keysym_t legacy = xkb_utf32_to_keysym(static_cast<std::uint32_t>(c));
  if (legacy == XKB_KEY_NoSymbol || legacy == unicode) return {unicode};
  return {legacy, unicode};
}

bool holds(const Keymap& keymap, KeyCode code, KeySym symbol) {
  for (const KeyEntry& key : keymap.keys) {
    if (key.code != code) continue;
    for (const KeyGroup& group : key.groups) {
      if (std::find(group.symbols.begin(), group.symbols.end(), symbol) != group.symbols.end()) return true;
    }
  }
  return false;
}

// Whether the key holds the symbol and nothing else: what a spare code is given.
bool holds_only(const Keymap& keymap, KeyCode code, KeySym symbol) {
  for (const KeyEntry& key : keymap.keys) {
    if (key.code != code) continue;
    bool any = false;
    for (const KeyGroup& group : key.groups) {
      for (const std::uint32_t held : group.symbols) {
        if (held != symbol) return false;
        any = true;
      }
    }
    return any;
  }
  return false;
}

using Spares = std::vector<XTestInjectorFactory::SpareKey>;

// The display's record of spare codes, `stem` followed by the display's name: one line per code,
// "<code> <keysym>".
std::filesystem::path record_for(const std::filesystem::path& stem, Display* display) {
  std::string name = DisplayString(display);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    if (!plain) c = '_';
  }
  std::filesystem::path record = stem;
  record += "-" + name;
  return record;
}

Spares read_record(const std::filesystem::path& record) {
  Spares spares;
  std::ifstream in(record);
  unsigned code = 0;
  unsigned long symbol = 0;
  while (in >> code >> symbol) {
    if (code >= 8 && code <= 255) spares.push_back({static_cast<KeyCode>(code), static_cast<KeySym>(symbol), {}});
  }
  return spares;
}

// Written before the code is given its symbol, so that a run ending at any point leaves every
// code it changed in the record. Replaced whole, never left half written.
void write_record(const std::filesystem::path& record, const Spares& spares) {
  if (record.empty()) return;
  std::error_code ec;
  if (spares.empty()) {
    std::filesystem::remove(record, ec);
    return;
  }
  std::filesystem::path next = record;
  next += ".new";
  {
    std::ofstream out(next, std::ios::trunc);
    for (const auto& spare : spares) out << unsigned(spare.code) << ' ' << spare.symbol << '\n';
    if (!out.flush()) return;
  }
  std::filesystem::rename(next, record, ec);
}

void clear_code(Display* display, KeyCode code) {
  KeySym none[1] = {NoSymbol};
  XChangeKeyboardMapping(display, code, 1, none, 1);
}

class XTestInjector : public InputInjector {
 public:
  XTestInjector(Display* display, Spares& spares, const std::filesystem::path& record)
      : display_(display), spares_(spares), record_(record) {}

  ~XTestInjector() override {
    for (KeyCode key : held_keys_) XTestFakeKeyEvent(display_, key, False, CurrentTime);
    sync(display_);
    if (modifier_map_) XFreeModifiermap(modifier_map_);
  }

  Result<DisplaySize> primary_display_size() override {
    const Geometry& g = geometry();
    if (g.width <= 0 || g.height <= 0) return Result<DisplaySize>::failure("The primary display reports a zero size");
    return Result<DisplaySize>::success(DisplaySize{g.width, g.height});
  }

  Status move_pointer(int px, int py) override {
    const Geometry& g = geometry();
    XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + px, g.y + py, CurrentTime);
    return sync(display_);
  }

  Status click(MouseButton button) override {
    return press_release_button(button == MouseButton::left ? kLeftButton : kRightButton);
  }

  Status scroll_vertical(int steps) override {
    // X has no wheel event without movement, so zero steps inject nothing.
    const unsigned button = steps > 0 ? kWheelDown : kWheelUp;
    for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
      if (auto done = press_release_button(button); !done.ok()) return done;
    }
    return Status::success();
  }

  Status key_click(NamedKey key) override {
    const std::uint32_t symbol = static_cast<std::uint32_t>(named_keysym(key));
    return press_release(std::vector<std::uint32_t>{symbol});
  }

  Status type_character(char32_t c) override { return press_release(symbols_of(c)); }

 private:
  const Geometry& geometry() {
    if (!geometry_) geometry_ = primary_geometry(display_);
    return *geometry_;
  }

  Status press_release_button(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    return sync(display_);
  }

  // The key that gives the symbol in the group and level that hold it: the keyboard is put in
  // that group for the one click, the level's modifiers are pressed on their own keys (locked
  // where no key has one) and locked modifiers that the level must not have (Caps Lock) are
  // let go; the locked group and modifiers come back afterwards (the state changes are ordered
  // with the key events). The character typed thus depends neither on the layout the sharer
  // has on nor on Caps Lock. A symbol that no group holds goes on a spare key code.
  Status press_release(const std::vector<std::uint32_t>& symbols) {
    const Keymap keymap = read_keymap(display_);
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
      return Status::failure("The keyboard state could not be read");
    }
    const auto choice = choose_key(keymap, symbols, state.group);
    if (!choice) return press_release_spare(static_cast<KeySym>(symbols.front()));
    const bool regroup = choice->group != state.group;
    std::vector<KeyCode> modifier_keys;
    unsigned lock_on = 0;
    const unsigned missing = choice->mods & ~state.mods;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (!(missing & (1u << bit))) continue;
      if (const KeyCode key = modifier_key(bit)) {
        modifier_keys.push_back(key);
      } else {
        lock_on |= 1u << bit;
      }
    }
    // Caps Lock goes also where the key's type ignores it, since programs still capitalize then.
    const unsigned relock = lock_on | (state.locked_mods & (choice->mask | LockMask) & ~choice->mods);
    if (regroup) XkbLockGroup(display_, XkbUseCoreKbd, choice->group);
    if (relock) XkbLockModifiers(display_, XkbUseCoreKbd, relock, lock_on);
    for (KeyCode key : modifier_keys) press(key);
    press(choice->code);
    release(choice->code);
    for (auto key = modifier_keys.rbegin(); key != modifier_keys.rend(); ++key) release(*key);
    if (relock) XkbLockModifiers(display_, XkbUseCoreKbd, relock, state.locked_mods & relock);
    if (regroup) XkbLockGroup(display_, XkbUseCoreKbd, state.locked_group);
    clicked_spare(choice->code);
    return sync(display_);
  }

  // The first key that the modifier map gives the modifier `bit` (0 Shift ... 7 Mod5); 0 when
  // none.
  KeyCode modifier_key(unsigned bit) {
    if (!modifier_map_) modifier_map_ = XGetModifierMapping(display_);
    if (!modifier_map_) return 0;
    for (int i = 0; i < modifier_map_->max_keypermod; ++i) {
      if (const KeyCode key = modifier_map_->modifiermap[bit * modifier_map_->max_keypermod + i]) return key;
    }
    return 0;
  }

  // A key code without symbols, given the symbol on both levels of its one group, which every
  // group and modifier reach; Caps Lock is let go for the click, as for any other key. Programs
  // read a changed map some time after its notice (Qt drops a key that comes at once), so the
  // click waits a moment, and the code keeps the symbol until it is needed for another one or
  // the factory goes. With none free, the code clicked longest ago is taken once it has been
  // quiet long enough.
  Status press_release_spare(KeySym symbol) {
    Keymap keymap = read_keymap(display_);
    std::erase_if(spares_, [&](const auto& spare) { return !holds(keymap, spare.code, spare.symbol); });
    if (!spare_key(keymap) && !spares_.empty() &&
        spares_.front().clicked + kSpareQuiet > std::chrono::steady_clock::now()) {
      std::this_thread::sleep_until(spares_.front().clicked + kSpareQuiet);
      keymap = read_keymap(display_);  // the sharer may have changed it meanwhile
      std::erase_if(spares_, [&](const auto& spare) { return !holds(keymap, spare.code, spare.symbol); });
    }
    KeyCode code = 0;
    Spares recorded = spares_;
    if (auto spare = spare_key(keymap)) {
      code = *spare;
    } else if (!spares_.empty()) {
      code = spares_.front().code;  // the one clicked longest ago
      spares_.erase(spares_.begin());
    } else {
      return Status::failure("No key for this character in the current keyboard map");
    }
    spares_.push_back({code, symbol, {}});
    // The record names the code with its old symbol too until the next change.
    recorded.push_back(spares_.back());
    write_record(record_, recorded);
    KeySym both[2] = {symbol, symbol};
    XChangeKeyboardMapping(display_, code, 2, both, 1);
    if (auto changed = sync(display_); !changed.ok()) return changed;
    std::this_thread::sleep_for(kSpareSettle);
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
      return Status::failure("The keyboard state could not be read");
    }
    const unsigned caps = state.locked_mods & LockMask;
    if (caps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    press(code);
    release(code);
    if (caps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    clicked_spare(code);
    return sync(display_);
  }

  // Moves a spare code just clicked to the end of the line.
  void clicked_spare(KeyCode code) {
    const auto found =
        std::find_if(spares_.begin(), spares_.end(), [&](const auto& spare) { return spare.code == code; });
    if (found == spares_.end()) return;
    auto spare = *found;
    spare.clicked = std::chrono::steady_clock::now();
    spares_.erase(found);
    spares_.push_back(spare);
  }

  void press(KeyCode code) {
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    held_keys_.push_back(code);
  }

  void release(KeyCode code) {
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    std::erase(held_keys_, code);
  }

  Display* display_;
  Spares& spares_;
  const std::filesystem::path& record_;
  XModifierKeymap* modifier_map_ = nullptr;  // read on first need
  std::optional<Geometry> geometry_;
  std::vector<KeyCode> held_keys_;  // released by the destructor if still down
};

// Gives back the codes that the record names and that still hold what they were given; a code
// that another program has mapped since keeps its symbols.
void reclaim_spares(Display* display, const std::filesystem::path& record) {
  const Spares left = read_record(record);
  if (left.empty()) return;
  const Keymap keymap = read_keymap(display);
  for (const auto& spare : left) {
    if (holds_only(keymap, spare.code, spare.symbol)) clear_code(display, spare.code);
  }
  XSync(display, False);
  write_record(record, {});
}

}  // namespace

XTestInjectorFactory::~XTestInjectorFactory() {
  closing_ = true;
  wait_for_holds();
  if (!display_) return;
  // Spare codes that still hold the symbol they were given lose it again.
  const Keymap keymap = read_keymap(display_);
  for (const auto& spare : spares_) {
    if (holds(keymap, spare.code, spare.symbol)) clear_code(display_, spare.code);
  }
  XSync(display_, False);
  write_record(record_, {});
  XCloseDisplay(display_);
}

Status XTestInjectorFactory::open() {
  if (display_) return Status::success();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return Status::failure("Cannot open the X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return Status::failure("The X display has no XTest extension");
  }
  if (!record_stem_.empty()) {
    record_ = record_for(record_stem_, display_);
    reclaim_spares(display_, record_);
  }
  return Status::success();
}

Result<std::unique_ptr<InputInjector>> XTestInjectorFactory::create() {
  using R = Result<std::unique_ptr<InputInjector>>;
  if (closing_) return R::failure("The input injector is closing");
  if (auto opened = open(); !opened.ok()) return R::failure(opened.error());
  // Read what the server sent since the last event, so Xlib takes in any change of the keyboard
  // map before this event is typed; the events themselves are not needed and are dropped.
  XSync(display_, True);
  return R::success(std::make_unique<XTestInjector>(display_, spares_, record_));
}

}  // namespace quorvane::platform
