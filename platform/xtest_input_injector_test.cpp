// Runs under its own X server (xvfb-run): the injector's input is read back from the server.
#include "platform/xtest_input_injector.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf8.h"

namespace quorvane::platform {
namespace {

class XTestInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "needs an X display";
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                                  DisplayHeight(display_, screen), 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask);
    XMapRaised(display_, window_);
    XEvent event;
    XWindowEvent(display_, window_, ExposureMask, &event);  // mapped and viewable
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor));
    const unsigned notices = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display_, XkbUseCoreKbd, notices, notices);
    if (XkbDescPtr xkb = XkbGetMap(display_, XkbKeySymsMask, XkbUseCoreKbd)) {
      core_keyboard_ = xkb->device_spec;
      XkbFreeKeyboard(xkb, 0, True);
    }
    XSync(display_, False);
    free_codes_ = empty_codes();
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  std::unique_ptr<InputInjector> injector() {
    auto made = factory_.create();
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    return std::move(made.value());
  }

  std::pair<int, int> pointer() {
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
  }

  // Every key press ("key <keysym>[:<text>]") and button press that reached the window.
  std::vector<std::string> drain() {
    std::vector<std::string> seen;
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
      } else if (event.type == xkb_event_) {
        const auto* xkb = reinterpret_cast<XkbAnyEvent*>(&event);
        const bool notice = xkb->xkb_type == XkbMapNotify || xkb->xkb_type == XkbNewKeyboardNotify;
        if (notice && xkb->device == core_keyboard_) ++core_map_notices_;
      } else if (event.type == KeyPress) {
        char text[8] = {};
        KeySym sym = NoSymbol;
        XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
        const char32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
        const std::string typed = c >= 32 && c != 127 ? utf8_of(c) : std::string();
        seen.push_back("key " + std::string(XKeysymToString(sym) ? XKeysymToString(sym) : "?") +
                       (typed.empty() ? std::string() : ":" + typed));
      } else if (event.type == ButtonPress) {
        seen.push_back("button " + std::to_string(event.xbutton.button));
      }
    }
    return seen;
  }

  // The characters typed, of `lines` or of what arrived since the last drain.
  static std::string typed(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
      if (const auto colon = line.find(':'); colon != std::string::npos) text += line.substr(colon + 1);
    }
    return text;
  }
  std::string typed() { return typed(drain()); }

  // Key codes that hold no symbol.
  int empty_codes() {
    int min = 0, max = 0;
    XDisplayKeycodes(display_, &min, &max);
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
    int empty = 0;
    for (int code = 0; code <= max - min; ++code) {
      bool any = false;
      for (int i = 0; i < per; ++i) any = any || syms[code * per + i] != NoSymbol;
      if (!any) ++empty;
    }
    XFree(syms);
    return empty;
  }

  bool any_key_down() {
    char keys[32];
    XQueryKeymap(display_, keys);
    for (char k : keys) {
      if (k) return true;
    }
    return false;
  }

  // The record of spare codes for `stem` on this display.
  std::filesystem::path record_of(const std::filesystem::path& stem) {
    std::string display = DisplayString(display_);
    for (char& c : display) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    }
    return stem.string() + "-" + display;
  }

  static void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  int xkb_event_ = 0;
  unsigned core_keyboard_ = ~0u;
  int core_map_notices_ = 0;  // the core keyboard's new maps and map changes drain() met, as Qt reads them
  int free_codes_ = 0;        // key codes without a symbol at the start
  XTestInjectorFactory factory_;
};

TEST_F(XTestInjection, PrimaryDisplaySizeIsTheScreen) {
  auto size = injector()->primary_display_size();
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size.value().width, DisplayWidth(display_, DefaultScreen(display_)));
  EXPECT_EQ(size.value().height, DisplayHeight(display_, DefaultScreen(display_)));
}

TEST_F(XTestInjection, MovesThePointerToThePixel) {
  auto size = injector()->primary_display_size().value();
  for (auto [x, y] : {std::pair{0, 0}, std::pair{123, 45}, std::pair{size.width - 1, size.height - 1}}) {
    ASSERT_TRUE(injector()->move_pointer(x, y).ok());
    EXPECT_EQ(pointer(), std::make_pair(x, y));
  }
}

TEST_F(XTestInjection, ClicksAndScrollsReachTheWindow) {
  auto in = injector();
  ASSERT_TRUE(in->move_pointer(10, 10).ok());
  ASSERT_TRUE(in->click(MouseButton::left).ok());
  ASSERT_TRUE(in->click(MouseButton::right).ok());
  ASSERT_TRUE(in->scroll_vertical(2).ok());
  ASSERT_TRUE(in->scroll_vertical(-1).ok());
  ASSERT_TRUE(in->scroll_vertical(0).ok());
  in.reset();
  EXPECT_EQ(drain(), (std::vector<std::string>{"button 1", "button 3", "button 5", "button 5", "button 4"}));
}

TEST_F(XTestInjection, TypesCharactersAndNamedKeysLeavingNoKeyDown) {
  auto in = injector();
  ASSERT_TRUE(in->move_pointer(10, 10).ok());
  ASSERT_TRUE(in->type_character('A').ok());
  ASSERT_TRUE(in->type_character('~').ok());
  ASSERT_TRUE(in->type_character('a').ok());
  ASSERT_TRUE(in->key_click(NamedKey::enter).ok());
  for (NamedKey key : {NamedKey::arrow_up, NamedKey::arrow_down, NamedKey::arrow_left, NamedKey::arrow_right,
                       NamedKey::space, NamedKey::tab, NamedKey::escape, NamedKey::del, NamedKey::backspace}) {
    ASSERT_TRUE(in->key_click(key).ok());
  }
  in.reset();
  EXPECT_EQ(drain(), (std::vector<std::string>{"key Shift_L", "key A:A", "key Shift_L", "key asciitilde:~", "key a:a",
                                               "key Return", "key Up", "key Down", "key Left", "key Right",
                                               "key space: ", "key Tab", "key Escape", "key Delete", "key BackSpace"}));
  EXPECT_FALSE(any_key_down());
}

TEST_F(XTestInjection, EveryPrintableCharacterTypesItself) {
  auto in = injector();
  for (char c = 33; c <= 126; ++c) ASSERT_TRUE(in->type_character(c).ok()) << c;
  in.reset();
  std::string expected;
  for (char c = 33; c <= 126; ++c) expected += c;
  EXPECT_EQ(typed(), expected);
  EXPECT_FALSE(any_key_down());
}

// A sharer with a second layout active and Caps Lock on still gets exactly the character sent,
// and keeps the layout and Caps Lock afterwards.
TEST_F(XTestInjection, TypesTheCharacterWhateverLayoutAndCapsLockAreOn) {
  ASSERT_EQ(std::system("setxkbmap -layout us,ru"), 0);
  XkbLockGroup(display_, XkbUseCoreKbd, 1);
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
  XSync(display_, False);
  auto in = injector();
  ASSERT_TRUE(in->type_character('a').ok());
  ASSERT_TRUE(in->type_character('Q').ok());
  ASSERT_TRUE(in->type_character(';').ok());
  in.reset();
  std::vector<std::string> typed;
  for (const auto& line : drain()) {
    if (line.rfind("key Shift", 0) != 0) typed.push_back(line);
  }
  XkbStateRec state{};
  ASSERT_EQ(XkbGetState(display_, XkbUseCoreKbd, &state), Success);
  XkbLockGroup(display_, XkbUseCoreKbd, 0);
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
  XSync(display_, False);
  std::system("setxkbmap -layout us");
  EXPECT_EQ(typed, (std::vector<std::string>{"key a:a", "key Q:Q", "key semicolon:;"}));
  EXPECT_EQ(state.locked_group, 1);
  EXPECT_NE(state.locked_mods & LockMask, 0);
}

// The usual Russian desktop: the Russian layout first. Each character goes through the group
// that holds it, whichever is on, and the layout the sharer has on stays on.
TEST_F(XTestInjection, TypesLatinAndRussianTextUnderRussianAndUsLayouts) {
  ASSERT_EQ(std::system("setxkbmap -layout ru,us"), 0);
  const std::u32string text = U"Hi, Ok! привет, ЁЖ.";
  std::vector<std::string> typed;
  std::vector<int> groups;
  for (int group : {0, 1}) {
    XkbLockGroup(display_, XkbUseCoreKbd, group);
    XSync(display_, False);
    drain();
    auto in = injector();
    for (char32_t c : text) ASSERT_TRUE((c == U' ' ? in->key_click(NamedKey::space) : in->type_character(c)).ok());
    in.reset();
    typed.push_back(this->typed());
    XkbStateRec state{};
    ASSERT_EQ(XkbGetState(display_, XkbUseCoreKbd, &state), Success);
    groups.push_back(state.locked_group);
    EXPECT_FALSE(any_key_down());
  }
  XkbLockGroup(display_, XkbUseCoreKbd, 0);
  std::system("setxkbmap -layout us");
  EXPECT_EQ(typed, (std::vector<std::string>{"Hi, Ok! привет, ЁЖ.", "Hi, Ok! привет, ЁЖ."}));
  EXPECT_EQ(groups, (std::vector<int>{0, 1}));
}

// A character that no layout holds goes on a key code that has no symbol, which gives it back
// when the factory goes.
TEST_F(XTestInjection, TypesACharacterNoLayoutHoldsOnASpareKey) {
  const int before = empty_codes();
  std::string text;
  {
    XTestInjectorFactory factory;
    auto in = std::move(factory.create().value());
    for (char32_t c : std::u32string(U"жé€ж☺")) ASSERT_TRUE(in->type_character(c).ok());
    in.reset();
    text = typed();
    EXPECT_EQ(empty_codes(), before - 4);
  }
  EXPECT_EQ(text, "жé€ж☺");
  EXPECT_EQ(empty_codes(), before);
  EXPECT_FALSE(any_key_down());
}

// Caps Lock, which the sharer keeps, changes no letter typed on a spare key either.
TEST_F(XTestInjection, TypesOnASpareKeyWhateverCapsLockIs) {
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
  XSync(display_, False);
  auto in = injector();
  // The second time the letters are on their keys already.
  for (char32_t c : std::u32string(U"приветпривет")) ASSERT_TRUE(in->type_character(c).ok());
  in.reset();
  const std::string text = typed();
  XkbStateRec state{};
  ASSERT_EQ(XkbGetState(display_, XkbUseCoreKbd, &state), Success);
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
  XSync(display_, False);
  EXPECT_EQ(text, "приветпривет");
  EXPECT_NE(state.locked_mods & LockMask, 0);
}

// When every spare code holds a symbol, a new one goes on the code clicked longest ago, never on
// one just clicked, which a program reading its events late would still look up.
TEST_F(XTestInjection, GivesANewSymbolTheSpareKeyClickedLongestAgo) {
  const int free = empty_codes();
  ASSERT_GT(free, 1);
  std::u32string letters;
  for (int i = 0; i < free; ++i) letters += static_cast<char32_t>(0x3041 + i);  // hiragana
  auto in = injector();
  for (char32_t c : letters) ASSERT_TRUE(in->type_character(c).ok());
  ASSERT_EQ(empty_codes(), 0);
  ASSERT_TRUE(in->type_character(letters[0]).ok());
  std::string expected;
  for (char32_t c : letters + letters[0]) expected += utf8_of(c);
  EXPECT_EQ(typed(), expected);
  const char32_t next = static_cast<char32_t>(0x3041 + free);
  ASSERT_TRUE(in->type_character(next).ok());
  in.reset();
  EXPECT_EQ(typed(), utf8_of(next));
  EXPECT_NE(XKeysymToKeycode(display_, 0x01000000 | letters[0]), 0);
  EXPECT_EQ(XKeysymToKeycode(display_, 0x01000000 | letters[1]), 0);
}

// A character waiting for a code to be quiet long enough is dropped, untyped, as soon as it is
// no longer wanted (the grant ended meanwhile).
TEST_F(XTestInjection, ACharacterWaitingForAKeyIsDroppedOnceNoLongerWanted) {
  const int free = empty_codes();
  auto in = injector();
  for (int i = 0; i < free; ++i) ASSERT_TRUE(in->type_character(static_cast<char32_t>(0x3041 + i)).ok());
  drain();
  const auto asked = std::chrono::steady_clock::now();
  in->go_on_while([&] { return std::chrono::steady_clock::now() < asked + std::chrono::milliseconds(100); });
  EXPECT_FALSE(in->type_character(U'一').ok());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(900));
  in.reset();
  EXPECT_EQ(typed(), "");
}

// A run that ends without giving its spare codes back (a crash, kill -9) leaves a record; the
// next run's first injector gives those codes back, but not one that another program mapped
// since.
TEST_F(XTestInjection, GivesBackTheSpareKeysOfARunThatEndedAbruptly) {
  const std::filesystem::path stem = std::filesystem::temp_directory_path() /
                                     ("spare-keys-test-" + std::to_string(getpid()));
  const int before = empty_codes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* factory = new XTestInjectorFactory(stem);  // never destroyed: nothing is given back
    auto in = std::move(factory->create().value());
    for (char32_t c : std::u32string(U"жэю€")) {
      if (!in->type_character(c).ok()) std::_Exit(1);
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(empty_codes(), before - 4);
  drain();
  // Another program takes one of them meanwhile.
  const KeyCode taken = XKeysymToKeycode(display_, 0x01000000 | U'€');
  KeySym mine[1] = {XK_section};
  XChangeKeyboardMapping(display_, taken, 1, mine, 1);
  XSync(display_, False);
  {
    XTestInjectorFactory factory(stem);
    auto in = std::move(factory.create().value());
    EXPECT_EQ(empty_codes(), before - 1);
    for (char32_t c : std::u32string(U"привет")) ASSERT_TRUE(in->type_character(c).ok());
    in.reset();
    EXPECT_EQ(typed(), "привет");
  }
  EXPECT_EQ(XkbKeycodeToKeysym(display_, taken, 0, 0), XK_section);
  KeySym none[1] = {NoSymbol};
  XChangeKeyboardMapping(display_, taken, 1, none, 1);
  XSync(display_, False);
  EXPECT_EQ(empty_codes(), before);
  EXPECT_FALSE(std::filesystem::exists(record_of(stem)));
}

// Characters waiting to be typed that no layout holds get their spare codes in one change of the
// keyboard map, which every X client reads anew at each notice of the core keyboard: a run costs
// the notices of one code alone, not those of one code each. A run longer than the free codes
// takes them at once, and the rest of it waits for codes clicked long enough ago and gets them in
// one more change, taking none whose character still waits while others are left.
TEST_F(XTestInjection, GivesAWaitingRunItsSpareKeysInOneChangeOfTheMap) {
  const int free = empty_codes();
  ASSERT_GT(free, 8);
  const std::u32string alone = U"ж";
  const std::u32string first = U"эюяё€";
  std::u32string second;
  for (int i = 0; i < free - 6 + 3; ++i) second += static_cast<char32_t>(0x4e00 + i);
  second += U"жэ";  // on their codes already: never taken from them
  std::vector<int> notices;
  std::string text;
  for (const std::u32string& run : {alone, first, second}) {
    drain();
    core_map_notices_ = 0;
    std::deque<InputInjectorFactory::Turn> turns;
    for (char32_t c : run) turns.push_back(factory_.turn(c));
    auto in = injector();
    for (char32_t c : run) {
      ASSERT_TRUE(in->type_character(c).ok());
      turns.pop_front();
    }
    in.reset();
    text += typed();  // read at once, as a program reading its events in time does
    notices.push_back(core_map_notices_);
  }
  std::string expected;
  for (char32_t c : alone + first + second) expected += utf8_of(c);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(notices, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(empty_codes(), 0);
}

// More characters than free codes, each coming again while all of them wait, as a viewer who
// types a text over and over does: none is dropped, though every code's character waits again;
// a code is taken from one of them once it has been quiet long enough.
TEST_F(XTestInjection, TypesARunLongerThanTheFreeCodesThatComesAgainWhileItWaits) {
  const int free = empty_codes();
  ASSERT_GT(free, 0);
  std::u32string cycle;
  for (int i = 0; i < free + 3; ++i) cycle += static_cast<char32_t>(0x4e00 + i);
  const std::u32string text = cycle + cycle;
  std::deque<InputInjectorFactory::Turn> turns;
  for (char32_t c : text) turns.push_back(factory_.turn(c));
  auto in = injector();
  std::string seen;
  for (char32_t c : text) {
    const auto typed_one = in->type_character(c);
    ASSERT_TRUE(typed_one.ok()) << typed_one.error();
    turns.pop_front();
    seen += typed();  // read at once, as a program reading its events in time does
  }
  std::string expected;
  for (char32_t c : text) expected += utf8_of(c);
  EXPECT_EQ(seen, expected);
}

// The record lies in the user's runtime folder, where a stale or planted file harms nothing: a
// pipe in its place holds up no input, a link there is not followed, codes of the layouts it
// names keep their symbols, and a link at the name its new text was once written to points at a
// file that stays as it was.
TEST_F(XTestInjection, TheRecordOfSpareKeysIsReadAndWrittenSafely) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("spare-record-test-" + std::to_string(getpid()));
  const fs::path stem = dir / "keys";
  const fs::path record = record_of(stem);
  const fs::path other = dir / "other";
  const std::vector<KeySym> layout = {XK_Escape, XK_Return, XK_BackSpace, XK_space, XK_Tab, XK_a};
  auto lines_of = [&](const std::vector<KeySym>& symbols) {
    std::string text;
    for (KeySym symbol : symbols) {
      text += std::to_string(XKeysymToKeycode(display_, symbol)) + " " + std::to_string(symbol) + "\n";
    }
    return text;
  };
  struct Row {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Row> rows =
      {
          {"a pipe in the record's place", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
          {"a link in the record's place",
           [&] {
    write_file(other, lines_of(layout));
    fs::create_symlink(other, record);
           }},
          {"the layout's own codes", [&] { write_file(record, lines_of(layout)); }},
          {"a link at the record's name for new text",
           [&] {
    write_file(other, "another file\n");
    fs::path next = record;
    next += ".new";
    fs::create_symlink(other, next);
           }},
                         };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    row.plant();
    const std::string planted = fs::exists(other) ? read_file(other) : "";
    // A child of its own, so that an input held up fails the row rather than hanging it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      XTestInjectorFactory factory(stem);
      auto in = factory.create();
      if (!in.ok()) std::_Exit(2);
      for (char32_t c : std::u32string(U"жэюя一二三")) {
        if (!in.value()->type_character(c).ok()) std::_Exit(3);
      }
      std::_Exit(0);  // as a run ends abruptly: the record stays
    }
    int status = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the input was not answered within 10 s";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(typed(), "жэюя一二三");
    for (KeySym symbol : layout) {
      EXPECT_EQ(XkbKeycodeToKeysym(display_, XKeysymToKeycode(display_, symbol), 0, 0), symbol)
          << XKeysymToString(symbol);
    }
    if (!planted.empty()) {
      EXPECT_EQ(read_file(other), planted);
    }
    // The record names the seven spare codes, and the next run gives them back.
    struct stat info {};
    ASSERT_EQ(::lstat(record.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    XTestInjectorFactory next(stem);
    ASSERT_TRUE(next.open().ok());
    drain();
    EXPECT_EQ(empty_codes(), free_codes_);
  }
  fs::remove_all(dir);
}

// The sharer may change the keyboard map while the host runs; the injector's connection, opened
// on first use and kept, types with the map in force at each event, third levels (AltGr)
// included.
TEST_F(XTestInjection, FollowsAKeyboardMapChangedAfterItsFirstUse) {
  ASSERT_TRUE(injector()->type_character('z').ok());
  EXPECT_EQ(typed(), "z");
  ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
  auto in = injector();
  for (char32_t c : std::u32string(U"zy@€ß")) ASSERT_TRUE(in->type_character(c).ok());
  in.reset();
  const std::vector<std::string> keys = drain();
  std::system("setxkbmap -layout us");
  EXPECT_EQ(typed(keys), "zy@€ß");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "key ISO_Level3_Shift"), keys.end());
}

}  // namespace
}  // namespace quorvane::platform
