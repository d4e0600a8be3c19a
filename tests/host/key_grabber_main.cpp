// Another X client that holds a key combination on the root window until it is killed, so a
// test can show what the host does when a combination is taken. Arguments: a keysym name, then
// modifier names ("control", "shift", "alt", "super"). Prints "grabbed" once the grab holds.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

int g_error = 0;
int record_error(Display*, XErrorEvent* event) {
  g_error = event->error_code;
  return 0;
}

unsigned modifier(const char* name) {
  if (std::strcmp(name, "control") == 0) return ControlMask;
  if (std::strcmp(name, "shift") == 0) return ShiftMask;
  if (std::strcmp(name, "alt") == 0) return Mod1Mask;
  if (std::strcmp(name, "super") == 0) return Mod4Mask;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEYSYM [MODIFIER...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const KeySym sym = XStringToKeysym(argv[1]);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) {
    std::fprintf(stderr, "no key for %s\n", argv[1]);
    return 1;
  }
  unsigned mods = 0;
  for (int i = 2; i < argc; ++i) mods |= modifier(argv[i]);
  XSetErrorHandler(record_error);
  XGrabKey(display, code, mods, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (g_error) {
    std::fprintf(stderr, "the grab failed (X error %d)\n", g_error);
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  // Hold the grab, and the connection that owns it, until a signal ends the process.
  sigset_t none;
  sigemptyset(&none);
  for (;;) sigsuspend(&none);
}
