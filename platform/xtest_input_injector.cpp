#include "platform/xtest_input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>
// Xlib defines Status as a macro; the name is ours below.
#undef Status

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/key_choice.h"
#include "platform/spare_key_record.h"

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
// How often an input waiting for a spare code asks whether it is still wanted.
constexpr auto kWantedCheck = std::chrono::milliseconds(20);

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

// The keyboard XTest's key events come from, whose map they are read in: the core keyboard takes
// that map on with them. A change of its map alone tells every program once, where one of the
// core keyboard's tells them twice (its own, then its copy from that keyboard). The core keyboard
// where the server has no such keyboard.
unsigned xtest_keyboard(Display* display) {
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    return XkbUseCoreKbd;
  }
  XkbDescPtr core = XkbGetMap(display, XkbKeyTypesMask, XkbUseCoreKbd);  // none names no device
  if (!core) return XkbUseCoreKbd;
  const int master = core->device_spec;
  XkbFreeKeyboard(core, 0, True);
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  // "Virtual core keyboard" has "Virtual core XTEST keyboard".
  std::string xtest_name;
  for (int i = 0; i < count; ++i) {
    const std::string name = devices[i].name;
    const std::string_view kind = " keyboard";
    if (devices[i].deviceid == master && name.ends_with(kind)) {
      xtest_name = name.substr(0, name.size() - kind.size()) + " XTEST keyboard";
    }
  }
  unsigned found = XkbUseCoreKbd;
  for (int i = 0; i < count; ++i) {
    if (devices[i].use == XISlaveKeyboard && devices[i].attachment == master && devices[i].name == xtest_name) {
      found = static_cast<unsigned>(devices[i].deviceid);
    }
  }
  if (devices) XIFreeDeviceInfo(devices);
  return found;
}

// The keyboard's map as it is now.
Keymap read_keymap(Display* display, unsigned keyboard) {
  Keymap keymap;
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, keyboard);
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

// The character's Unicode keysym: what a spare key code is given, and only that.
std::uint32_t unicode_keysym(char32_t c) { return 0x01000000u | static_cast<std::uint32_t>(c); }

// Whether this program could have given a spare code the symbol: the Unicode keysym of a
// character it types, one of the basic multilingual plane other than the space and the controls.
bool spare_symbol(std::uint32_t symbol) {
  if ((symbol & 0xff000000u) != 0x01000000u) return false;
  const std::uint32_t c = symbol & 0x00ffffffu;
  return c > 0x20 && c <= 0xffff && (c < 0x7f || c > 0x9f) && (c < 0xd800 || c > 0xdfff);
}

// The symbols that give the character: its legacy keysym where it has one, and its Unicode
// keysym.
std::vector<std::uint32_t> symbols_of(char32_t c) {
  const std::uint32_t unicode = unicode_keysym(c);
  const xkb_keysym_t legacy = xkb_utf32_to_keysym(static_cast<std::uint32_t>(c));
  if (legacy == XKB_KEY_NoSymbol || legacy == unicode) return {unicode};
  return {legacy, unicode};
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

// The display's record of spare codes: `stem` followed by the display's name.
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

// Written before the codes are given their symbols, so that a run ending at any point leaves
// every code it changed in the record.
void write_record(const std::filesystem::path& record, const Spares& spares) {
  if (record.empty()) return;
  std::vector<SpareRecordEntry> entries;
  for (const auto& spare : spares) entries.push_back({spare.code, static_cast<std::uint32_t>(spare.symbol)});
  write_spare_record(record, entries);
}

// Gives each code its symbol (NoSymbol: none) in one change of the keyboard map, so that every
// program reads the map anew once, however many codes change: a symbol goes on the one level of
// the key's one group, which every group and modifier reach. The change covers the keys between
// the codes too, written back as they are; the map is read and written under a grab of the
// server, so no other program's change falls between the two.
Status change_codes(Display* display, unsigned keyboard, const std::vector<std::pair<KeyCode, KeySym>>& codes) {
  if (codes.empty()) return Status::success();
  XGrabServer(display);
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, keyboard);
  bool read = xkb != nullptr;
  if (read) {
    XkbMapChangesRec changes{};
    int one_level[XkbNumKbdGroups] = {XkbOneLevelIndex};
    int lowest = xkb->max_key_code, highest = xkb->min_key_code;
    for (const auto& [code, symbol] : codes) {
      if (code < xkb->min_key_code || code > xkb->max_key_code) continue;
      const int groups = symbol == NoSymbol ? 0 : 1;
      if (XkbChangeTypesOfKey(xkb, code, groups, XkbGroup1Mask, one_level, &changes) != Success) continue;
      if (groups > 0) XkbResizeKeySyms(xkb, code, 1)[0] = symbol;
      lowest = std::min<int>(lowest, code);
      highest = std::max<int>(highest, code);
    }
    if (lowest <= highest) {
      changes.changed |= XkbKeySymsMask;
      changes.first_key_sym = static_cast<KeyCode>(lowest);
      changes.num_key_syms = static_cast<unsigned char>(highest - lowest + 1);
      XkbChangeMap(display, xkb, &changes);
    }
    XkbFreeKeyboard(xkb, 0, True);
  }
  XUngrabServer(display);
  if (auto done = sync(display); !done.ok()) return done;
  if (!read) return Status::failure("The keyboard map could not be read");
  return Status::success();
}

// Empties the codes that still hold nothing but the symbol given, in one change; a code that
// another program has mapped since keeps its symbols.
void give_back(Display* display, unsigned keyboard, const Spares& spares) {
  const Keymap keymap = read_keymap(display, keyboard);
  std::vector<std::pair<KeyCode, KeySym>> emptied;
  for (const auto& spare : spares) {
    if (holds_only(keymap, spare.code, spare.symbol)) emptied.emplace_back(spare.code, NoSymbol);
  }
  (void)change_codes(display, keyboard, emptied);
}

class XTestInjector : public InputInjector {
 public:
  using Waiting = std::function<std::vector<char32_t>()>;
  using Quiet = std::function<bool(std::chrono::steady_clock::time_point)>;

  XTestInjector(Display* display, unsigned keyboard, Spares& spares, const std::filesystem::path& record,
                Waiting waiting, Quiet wait_until)
      : display_(display),
        keyboard_(keyboard),
        spares_(spares),
        record_(record),
        waiting_(std::move(waiting)),
        wait_until_(std::move(wait_until)) {}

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
    return press_release(std::vector<std::uint32_t>{symbol}, std::nullopt);
  }

  Status type_character(char32_t c) override { return press_release(symbols_of(c), c); }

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
  // has on nor on Caps Lock. A character that no group holds goes on a spare key code.
  Status press_release(const std::vector<std::uint32_t>& symbols, std::optional<char32_t> character) {
    const Keymap keymap = read_keymap(display_, keyboard_);
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
      return Status::failure("The keyboard state could not be read");
    }
    const auto choice = choose_key(keymap, symbols, state.group);
    if (!choice && character) return press_release_spare(*character);
    if (!choice) return Status::failure("No key for this key in the current keyboard map");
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

  // Spare codes that still hold what they were given; the others were mapped anew by the sharer.
  void forget_lost(const Keymap& keymap) {
    std::erase_if(spares_, [&](const auto& spare) { return !holds_only(keymap, spare.code, spare.symbol); });
  }

  // A character that no group holds goes on a key code without symbols, with the characters
  // waiting after it that no group holds either, in one change of the keyboard map: every X
  // client reads the whole map anew at each change (the host's own window among them, which
  // answers nothing meanwhile), so a run of new characters costs one reading, not one each.
  // Programs read a changed map some time after its notice (Qt drops a key that comes at once),
  // so the click waits a moment, once a change; the codes keep their symbols until they are
  // needed for others or the factory goes. Beside the free codes, those clicked longest ago are
  // taken, each once it has been quiet long enough (a code just given counts as clicked then),
  // those whose characters wait only when every code's does; a character that finds none waits
  // for them, and is dropped should it stop being wanted meanwhile. Caps Lock is let go for the
  // click, as for any other key.
  Status press_release_spare(char32_t c) {
    Keymap keymap = read_keymap(display_, keyboard_);
    forget_lost(keymap);
    const std::vector<char32_t> waiting = waiting_();
    // The run: this character, then those waiting after it that no key gives, each once.
    std::vector<KeySym> run{unicode_keysym(c)};
    std::vector<KeySym> kept;
    for (char32_t next : waiting) {
      const KeySym symbol = unicode_keysym(next);
      if (choose_key(keymap, symbols_of(next), 0)) {
        kept.push_back(symbol);
      } else if (std::find(run.begin(), run.end(), symbol) == run.end()) {
        run.push_back(symbol);
      }
    }
    // Spares that may take a new symbol, clicked longest ago first: those whose characters do not
    // wait, or, when every one's does, those.
    const auto takeable = [&] {
      Spares found, waited;
      for (const auto& spare : spares_) {
        const bool waits = std::find(kept.begin(), kept.end(), spare.symbol) != kept.end();
        (waits ? waited : found).push_back(spare);
      }
      return found.empty() ? waited : found;
    };
    // Free codes first, then those quiet long enough; only a character that finds none waits,
    // for as many as the run can take at once.
    const auto available = [&] {
      std::vector<KeyCode> codes = spare_keys(keymap);
      const auto now = std::chrono::steady_clock::now();
      for (const auto& spare : takeable()) {
        if (codes.size() >= run.size()) break;
        if (spare.clicked + kSpareQuiet <= now) codes.push_back(spare.code);
      }
      return codes;
    };
    std::vector<KeyCode> codes = available();
    if (codes.empty()) {
      std::vector<std::chrono::steady_clock::time_point> quiet;
      for (const auto& spare : takeable()) quiet.push_back(spare.clicked + kSpareQuiet);
      if (quiet.empty()) return Status::failure("No key for this character in the current keyboard map");
      std::sort(quiet.begin(), quiet.end());
      if (!wait_while_wanted(quiet[std::min(run.size(), quiet.size()) - 1])) {
        return Status::failure("The input was withdrawn while it waited for a key");
      }
      keymap = read_keymap(display_, keyboard_);  // the sharer may have changed it meanwhile
      forget_lost(keymap);
      codes = available();
    }
    if (codes.empty()) return Status::failure("No key for this character in the current keyboard map");
    if (codes.size() > run.size()) codes.resize(run.size());
    // The record names a code taken from another symbol with that one too until the next change.
    Spares recorded = spares_;
    std::vector<std::pair<KeyCode, KeySym>> given;
    Spares fresh;
    const auto given_at = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < codes.size(); ++i) {
      std::erase_if(spares_, [&](const auto& spare) { return spare.code == codes[i]; });
      given.emplace_back(codes[i], run[i]);
      fresh.push_back({codes[i], run[i], given_at});
      recorded.push_back(fresh.back());
    }
    // Not clicked yet: the first to be taken again, once quiet, should their characters not come.
    spares_.insert(spares_.begin(), fresh.begin(), fresh.end());
    write_record(record_, recorded);
    if (auto changed = change_codes(display_, keyboard_, given); !changed.ok()) return changed;
    std::this_thread::sleep_for(kSpareSettle);
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
      return Status::failure("The keyboard state could not be read");
    }
    const unsigned caps = state.locked_mods & LockMask;
    if (caps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    press(codes.front());
    release(codes.front());
    if (caps) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    clicked_spare(codes.front());
    return sync(display_);
  }

  // Sleeps until `when` while the input is still wanted and the factory open.
  bool wait_while_wanted(std::chrono::steady_clock::time_point when) {
    for (auto now = std::chrono::steady_clock::now(); now < when; now = std::chrono::steady_clock::now()) {
      if (!wanted() || !wait_until_(std::min(when, now + kWantedCheck))) return false;
    }
    return wanted();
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
  unsigned keyboard_;  // whose map XTest's key events are read in
  Spares& spares_;
  const std::filesystem::path& record_;
  Waiting waiting_;
  Quiet wait_until_;
  XModifierKeymap* modifier_map_ = nullptr;  // read on first need
  std::optional<Geometry> geometry_;
  std::vector<KeyCode> held_keys_;  // released by the destructor if still down
};

// Gives back the codes that the record names, as far as this program could have given them
// their symbols and they still hold nothing else: never a code of the layouts, whatever a stale
// or planted record says.
void reclaim_spares(Display* display, unsigned keyboard, const std::filesystem::path& record) {
  Spares left;
  for (const auto& entry : read_spare_record(record)) {
    if (spare_symbol(entry.symbol)) left.push_back({entry.code, entry.symbol, {}});
  }
  give_back(display, keyboard, left);
  write_record(record, {});
}

}  // namespace

XTestInjectorFactory::~XTestInjectorFactory() {
  {
    std::lock_guard<std::mutex> lock(closing_mutex_);
    closing_ = true;
  }
  closing_changed_.notify_all();
  wait_for_holds();
  if (!display_) return;
  give_back(display_, keyboard_, spares_);
  write_record(record_, {});
  XCloseDisplay(display_);
}

bool XTestInjectorFactory::wait_until(std::chrono::steady_clock::time_point when) {
  std::unique_lock<std::mutex> lock(closing_mutex_);
  return !closing_changed_.wait_until(lock, when, [this] { return closing_; });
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
  keyboard_ = xtest_keyboard(display_);
  if (!record_stem_.empty()) {
    record_ = record_for(record_stem_, display_);
    reclaim_spares(display_, keyboard_, record_);
  }
  return Status::success();
}

Result<std::unique_ptr<InputInjector>> XTestInjectorFactory::create() {
  using R = Result<std::unique_ptr<InputInjector>>;
  {
    std::lock_guard<std::mutex> lock(closing_mutex_);
    if (closing_) return R::failure("The input injector is closing");
  }
  if (auto opened = open(); !opened.ok()) return R::failure(opened.error());
  // Read what the server sent since the last event, so Xlib takes in any change of the keyboard
  // map before this event is typed; the events themselves are not needed and are dropped.
  XSync(display_, True);
  return R::success(std::make_unique<XTestInjector>(
      display_, keyboard_, spares_, record_, [this] { return waiting(); },
      [this](std::chrono::steady_clock::time_point when) { return wait_until(when); }));
}

}  // namespace quorvane::platform
