// Global keys on the X display, on one connection of our own used only by our thread: page
// requests are queued to it and woken through an eventfd.
//
// The keyboard stays with the focused program. A lone key (the push-to-talk key) is watched
// through XInput2's raw key events on the root window, which every client gets wherever the
// focus is, so the key and whatever is typed while it is held still reach that program; it
// counts whatever modifiers are held with it, as the key does inside the window. A
// combination with modifiers is the program's own: a passive grab takes its press, and the
// keyboard, frozen by the grab, is given back at once, so the keys typed while the combination
// is held, and its release, go to the focused program; the raw events report the release.
#include "platform/global_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#undef Status  // Xlib's macro; ours is platform::Status
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace quorvane::platform {

namespace {

// Caps Lock and Num Lock must not stop a combination from matching.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kModifierMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

std::mutex g_error_mutex;
Display* g_probe_display = nullptr;
unsigned char g_probe_error = 0;
XErrorHandler g_previous_handler = nullptr;

int record_error(Display* display, XErrorEvent* event) {
  if (display == g_probe_display) {
    if (!g_probe_error) g_probe_error = event->error_code;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

struct NamedKey {
  const char* name;
  KeySym sym;
};
constexpr NamedKey kNamedKeys[] = {
    {"arrowup", XK_Up},
    {"arrowdown", XK_Down},
    {"arrowleft", XK_Left},
    {"arrowright", XK_Right},
    {"up", XK_Up},
    {"down", XK_Down},
    {"left", XK_Left},
    {"right", XK_Right},
    {"tab", XK_Tab},
    {"enter", XK_Return},
    {"return", XK_Return},
    {"escape", XK_Escape},
    {"esc", XK_Escape},
    {"space", XK_space},
    {"backspace", XK_BackSpace},
    {"delete", XK_Delete},
    {"del", XK_Delete},
    {"insert", XK_Insert},
    {"home", XK_Home},
    {"end", XK_End},
    {"pageup", XK_Prior},
    {"pagedown", XK_Next},
    {"pause", XK_Pause},
    {"printscreen", XK_Print},
    {"capslock", XK_Caps_Lock},
    {"numlock", XK_Num_Lock},
    {"scrolllock", XK_Scroll_Lock},
    {"plus", XK_plus},
    {"minus", XK_minus},
    {"numpadadd", XK_KP_Add},
    {"numpadsubtract", XK_KP_Subtract},
    {"numpadmultiply", XK_KP_Multiply},
    {"numpaddivide", XK_KP_Divide},
    {"numpaddecimal", XK_KP_Decimal},
    {"numpadenter", XK_KP_Enter},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

KeySym keysym_of(const std::string& key) {
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return static_cast<KeySym>(static_cast<unsigned char>(c));  // Latin-1 keysyms are the codes
  }
  const std::string k = lower(key);
  if (k.size() >= 2 && k[0] == 'f' && k.find_first_not_of("0123456789", 1) == std::string::npos && k.size() <= 3) {
    int n = std::stoi(k.substr(1));
    if (n >= 1 && n <= 35) return XK_F1 + static_cast<KeySym>(n - 1);
  }
  if (k.size() == 7 && k.rfind("numpad", 0) == 0 && k[6] >= '0' && k[6] <= '9') return XK_KP_0 + (k[6] - '0');
  for (const auto& named : kNamedKeys) {
    if (k == named.name) return named.sym;
  }
  return NoSymbol;
}

unsigned x_modifiers(unsigned modifiers) {
  unsigned m = 0;
  if (modifiers & kShift) m |= ShiftMask;
  if (modifiers & kControl) m |= ControlMask;
  if (modifiers & kAlt) m |= Mod1Mask;
  if (modifiers & kSuper) m |= Mod4Mask;
  return m;
}

class X11GlobalKeys : public GlobalKeys {
 public:
  X11GlobalKeys(Display* display, int xi_opcode, int wake, Handler handler)
      : display_(display), xi_opcode_(xi_opcode), wake_(wake), handler_(std::move(handler)) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XFlush(display_);
    thread_ = std::thread([this] { loop(); });
  }

  ~X11GlobalKeys() override {
    run([this] {
      for (auto& [id, key] : keys_) release(key);
      keys_.clear();
      stop_ = true;
    });
    thread_.join();
    XCloseDisplay(display_);
    ::close(wake_);
  }

  Status grab(std::int64_t id, const Accelerator& accelerator) override {
    return run([&]() -> Status { return grab_here(id, accelerator); });
  }

  void ungrab(std::int64_t id) override {
    run([&] {
      auto it = keys_.find(id);
      if (it == keys_.end()) return;
      release(it->second);
      keys_.erase(it);
    });
  }

 private:
  struct Key {
    KeyCode code = 0;
    unsigned mods = 0;
    bool grabbed = false;  // a combination; a lone key is only watched
    bool down = false;
  };

  template <typename F>
  auto run(F f) -> decltype(f()) {
    using T = decltype(f());
    std::packaged_task<T()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard lock(queue_mutex_);
      queue_.emplace_back([&task] { task(); });
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    return result.get();
  }

  // The grab's error, 0 when it holds; the grab is let go again unless `keep`.
  unsigned char try_grab(const Key& key, bool keep) {
    std::lock_guard lock(g_error_mutex);
    g_probe_display = display_;
    g_probe_error = 0;
    g_previous_handler = XSetErrorHandler(record_error);
    for (unsigned variant : kLockVariants) {
      XGrabKey(display_, key.code, key.mods | variant, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeSync);
    }
    XSync(display_, False);
    const unsigned char error = g_probe_error;
    if (error || !keep) {
      for (unsigned variant : kLockVariants)
        XUngrabKey(display_, key.code, key.mods | variant, DefaultRootWindow(display_));
      XSync(display_, False);
    }
    XSetErrorHandler(g_previous_handler);
    g_probe_display = nullptr;
    return error;
  }

  Status grab_here(std::int64_t id, const Accelerator& accelerator) {
    const KeySym sym = keysym_of(accelerator.key);
    if (sym == NoSymbol) return Status::failure("Unsupported key \"" + accelerator.key + "\"");
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return Status::failure("No key on this keyboard produces \"" + accelerator.key + "\"");
    Key key{code, x_modifiers(accelerator.modifiers), accelerator.modifiers != 0, false};
    for (const auto& [other, existing] : keys_) {
      if (existing.code == key.code && existing.mods == key.mods) {
        return Status::failure("The key combination is already registered");
      }
    }
    // A lone key is only watched, but one that another program grabs is still refused.
    const unsigned char error = try_grab(key, key.grabbed);
    if (error == BadAccess) return Status::failure("The key combination is taken by another program");
    if (error)
      return Status::failure("The key combination could not be grabbed (X error " + std::to_string(error) + ")");
    keys_[id] = key;
    return Status::success();
  }

  void release(const Key& key) {
    if (!key.grabbed) return;
    for (unsigned variant : kLockVariants)
      XUngrabKey(display_, key.code, key.mods | variant, DefaultRootWindow(display_));
    XFlush(display_);
  }

  void loop() {
    const int xfd = ConnectionNumber(display_);
    while (true) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(queue_mutex_);
        tasks.swap(queue_);
      }
      for (auto& t : tasks) t();
      if (stop_) return;
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!::read(wake_, &n, sizeof n);
      }
    }
  }

  void handle(XEvent& event) {
    if (event.type == KeyPress) return grabbed_press(event.xkey);
    if (event.type != GenericEvent || event.xcookie.extension != xi_opcode_) return;
    if (!XGetEventData(display_, &event.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    const KeyCode code = static_cast<KeyCode>(raw->detail);
    if (event.xcookie.evtype == XI_RawKeyPress) {
      for (auto& [id, key] : keys_) {
        if (key.grabbed || key.code != code || key.down) continue;
        key.down = true;
        handler_(id, KeyState::Pressed);
      }
    } else if (event.xcookie.evtype == XI_RawKeyRelease) {
      // The release counts whatever modifiers were let go first.
      for (auto& [id, key] : keys_) {
        if (key.code != code || !key.down) continue;
        key.down = false;
        handler_(id, KeyState::Released);
      }
    }
    XFreeEventData(display_, &event.xcookie);
  }

  // A combination's press activated its grab, which froze the keyboard: it goes back to the
  // focused program before anything else, with the keys queued meanwhile. The keyboard's
  // repeats of a held combination come here too and change nothing.
  void grabbed_press(const XKeyEvent& press) {
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    const unsigned mods = press.state & kModifierMasks;
    for (auto& [id, key] : keys_) {
      if (!key.grabbed || key.code != press.keycode || key.mods != mods || key.down) continue;
      key.down = true;
      handler_(id, KeyState::Pressed);
    }
  }

  Display* display_;
  int xi_opcode_;
  int wake_;
  Handler handler_;
  bool stop_ = false;
  std::map<std::int64_t, Key> keys_;  // our thread only
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<GlobalKeys>> make_x11_global_keys(GlobalKeys::Handler handler) {
  using R = Result<std::unique_ptr<GlobalKeys>>;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return R::failure("Global shortcuts need an X display");
  int xi_opcode = 0, first_event = 0, first_error = 0;
  int major = 2, minor = 2;
  // Since XInput 2.1 raw events reach every client that asks, whoever grabs the keyboard.
  if (!XQueryExtension(display, "XInputExtension", &xi_opcode, &first_event, &first_error) ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
    XCloseDisplay(display);
    return R::failure("Global shortcuts need the X server's input extension 2.1 or newer (XInput2)");
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    XCloseDisplay(display);
    return R::failure("Global shortcuts could not start");
  }
  return R::success(std::make_unique<X11GlobalKeys>(display, xi_opcode, wake, std::move(handler)));
}

}  // namespace quorvane::platform
