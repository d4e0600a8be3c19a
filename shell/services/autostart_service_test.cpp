#include "shell/services/autostart_service.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

namespace quorvane::shell::services {
namespace {

TEST(DesktopExec, QuotesEveryWord) {
  struct Row {
    std::string program, expected;
  } rows[] = {
      {"/opt/quorvane/quorvane", R"("/opt/quorvane/quorvane" --background)"},
      {"/opt/my apps/q", R"("/opt/my apps/q" --background)"},
      {"/a\"b$c`d\\e%f", R"("/a\\"b\\$c\\`d\\\\e%%f" --background)"},
  };
  for (const auto& row : rows) EXPECT_EQ(desktop_exec_line(row.program, {"--background"}), row.expected);
  EXPECT_FALSE(desktop_exec_line("/a\nb", {"--background"}));
  EXPECT_FALSE(desktop_exec_line("/q", {"a\x01b"}));
  EXPECT_EQ(desktop_exec_line("/q", {"two words", "a$b"}), R"("/q" "two words" "a\\$b")");
}

using Answer = std::pair<bool, nlohmann::json>;

// Calls the page's command and waits for its answer, which comes from the service's thread.
Answer ask(AutostartService& service, const std::string& command) {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Answer> answer;
  service.invoke(
      command, BridgeCall{"plugin:autostart|" + command, {}, "main", "", Responder([&](bool ok, nlohmann::json value) {
                            std::lock_guard lock(mutex);
                            answer.emplace(ok, std::move(value));
                            answered.notify_one();
                          })});
  std::unique_lock lock(mutex);
  answered.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); });
  return answer.value_or(Answer{false, "no answer"});
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own for the entry ($XDG_CONFIG_HOME) and the icon ($XDG_DATA_HOME).
struct Folders {
  explicit Folders(const std::string& name)
      : dir(std::filesystem::temp_directory_path() /
            ("quorvane-autostart-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }
  ~Folders() { std::filesystem::remove_all(dir); }
  std::filesystem::path entry() const { return dir / "config" / "autostart" / "dev.quorvane.client.desktop"; }
  std::filesystem::path icon() const {
    return dir / "data" / "icons" / "hicolor" / "scalable" / "apps" / "dev.quorvane.client.svg";
  }
  std::filesystem::path dir;
};

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A write killed between its temporary and the rename leaves the temporary; the next start
// removes it, and only it: not a link of such a name (nor its target), not a folder, not a name
// that mkostemp never makes, not another program's.
TEST(Autostart, RemovesWhatAKilledWriteLeftAndNothingElse) {
  Folders folders("leftovers");
  const auto autostart = folders.entry().parent_path(), icons = folders.icon().parent_path();
  std::filesystem::create_directories(autostart);
  std::filesystem::create_directories(icons);
  const std::filesystem::path target = folders.dir / "precious";
  std::ofstream(target) << "keep";
  for (const char* name : {".dev.quorvane.client.desktop.Ab12Cd", ".dev.quorvane.client.desktop.bak",
                           ".other.desktop.Ab12Cd", "dev.quorvane.client.desktop"}) {
    std::ofstream(autostart / name) << "[Desktop Entry]\n";
  }
  std::filesystem::create_symlink(target, autostart / ".dev.quorvane.client.desktop.l1nk00");
  std::filesystem::create_directory(autostart / ".dev.quorvane.client.desktop.d1r000");
  std::ofstream(icons / ".dev.quorvane.client.svg.Xy12Zz") << "<svg/>";
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  service.remove_leftovers();
  EXPECT_EQ(names_in(autostart),
            (std::set<std::string>{".dev.quorvane.client.desktop.bak", ".other.desktop.Ab12Cd",
                                   "dev.quorvane.client.desktop", ".dev.quorvane.client.desktop.l1nk00",
                                   ".dev.quorvane.client.desktop.d1r000"}));
  EXPECT_TRUE(names_in(icons).empty());
  EXPECT_EQ(read_text(target), "keep");
}

TEST(Autostart, WritesReadsAndRemovesTheEntry) {
  Folders folders("entry");
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.enable());
  EXPECT_TRUE(service.is_enabled());
  const std::string text = read_text(folders.entry());
  EXPECT_NE(text.find("\nExec=\"/opt/q/quorvane\" --background\n"), std::string::npos);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);

  EXPECT_EQ(ask(service, "is_enabled"), (Answer{true, true}));

  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.disable());  // already gone is fine
}

// The desktop's own start-up settings switch an entry off without removing it: GNOME writes
// X-GNOME-Autostart-enabled=false, XFCE and the XDG rule Hidden=true.
TEST(Autostart, AnEntryTheDesktopMarksOffIsOff) {
  Folders folders("marks");
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  const std::string head = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=\"/opt/q/quorvane\" --background\n";
  struct Row {
    const char* name;
    std::string text;
    bool on;
  } rows[] = {
      {"as written", head + "X-GNOME-Autostart-enabled=true\n", true},
      {"GNOME off", head + "X-GNOME-Autostart-enabled=false\n", false},
      {"XFCE off", head + "X-GNOME-Autostart-enabled=true\nHidden=true\n", false},
      {"both off", head + "Hidden=true\nX-GNOME-Autostart-enabled=false\n", false},
      {"spaces around the sign", head + "Hidden = true\n", false},
      {"the last value counts", head + "Hidden=true\nHidden=false\n", true},
      {"Hidden=false", head + "Hidden=false\n", true},
      {"a comment", head + "# Hidden=true\n", true},
      {"another group's key", head + "[Desktop Action quit]\nHidden=true\n", true},
      {"not a boolean", head + "X-GNOME-Autostart-enabled=no\n", true},
      // No desktop entry at all: nothing the desktop starts, so off, and never written on again.
      {"random bytes", std::string("\x93\x1f[Desk\xfftop Entry]\x02Exec=x\n\x81", 25), false},
      {"NUL bytes", std::string(1024, '\0'), false},
      {"a NUL inside the group", head + std::string("Comment=a\0b\n", 12), false},
      {"another group alone", "[Desktop Action quit]\nExec=\"/opt/q/quorvane\"\n", false},
      {"nothing", "", false},
      {"at the limit", head + "#" + std::string(kEntryReadLimit - head.size() - 2, 'x') + "\n", true},
      {"past the limit", head + "#" + std::string(kEntryReadLimit - head.size() - 1, 'x') + "\n", false},
  };
  const auto entry = folders.entry();
  std::filesystem::create_directories(entry.parent_path());
  for (const auto& row : rows) {
    std::ofstream(entry, std::ios::trunc | std::ios::binary) << row.text;
    EXPECT_EQ(service.is_enabled(), row.on) << row.name;
  }
  // An entry that cannot be read is off too.
  std::filesystem::remove(entry);
  std::filesystem::create_directory(entry);
  EXPECT_FALSE(service.is_enabled()) << "a folder in its place";
  std::filesystem::remove(entry);
  std::filesystem::create_symlink(folders.dir / "nowhere", entry);
  EXPECT_FALSE(service.is_enabled()) << "a link to nothing";
  std::filesystem::remove(entry);
  // Switched on again from the page, the entry is on whichever way it was off.
  EXPECT_FALSE(service.enable());
  EXPECT_TRUE(service.is_enabled());
}

TEST(Autostart, TheEntryNamesTheIconItInstalls) {
  Folders folders("icon");
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"}, svg);
  EXPECT_EQ(service.icon_path(), folders.icon());
  EXPECT_FALSE(service.enable());
  const std::string text = read_text(folders.entry());
  EXPECT_NE(text.find("\nIcon=dev.quorvane.client\n"), std::string::npos) << text;
  EXPECT_EQ(read_text(folders.icon()), svg);

  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(std::filesystem::exists(folders.icon()));
}

// A link planted at a temporary's name beside the entry or the icon is never followed: its
// target keeps its bytes, and the entry and the icon are written whole in their places.
TEST(Autostart, ALinkBesideTheEntryOrTheIconIsNeverWrittenThrough) {
  Folders folders("links");
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"}, svg);
  const auto victim = folders.dir / "victim";
  std::filesystem::create_directories(folders.entry().parent_path());
  std::filesystem::create_directories(folders.icon().parent_path());
  std::ofstream(victim) << "the user's own file\n";
  for (const auto& beside : {folders.entry(), folders.icon()}) {
    std::filesystem::create_symlink(victim, beside.string() + ".tmp");
  }
  EXPECT_EQ(ask(service, "enable"), (Answer{true, nullptr}));
  EXPECT_EQ(read_text(victim), "the user's own file\n");
  EXPECT_EQ(read_text(folders.entry()).rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(read_text(folders.icon()), svg);
  EXPECT_EQ(std::filesystem::status(folders.entry()).permissions(), std::filesystem::perms(0644));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folders.entry().parent_path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dev.quorvane.client.desktop", "dev.quorvane.client.desktop.tmp"}))
      << "the temporary went into place, the planted link stays";
  EXPECT_TRUE(service.is_enabled());
}

// A huge entry is no entry of ours: it reads as off, and only the limit of it is read.
TEST(Autostart, AOneGibibyteEntryReadsAsOffFromItsFirstBytes) {
  Folders folders("huge");
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  std::filesystem::create_directories(folders.entry().parent_path());
  std::ofstream(folders.entry()) << "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=\"/opt/q/quorvane\"\n";
  std::filesystem::resize_file(folders.entry(), std::uintmax_t(1) << 30);  // sparse: no room on the disk
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(ask(service, "is_enabled"), (Answer{true, false}));
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the most";
}

// Refusals answer in the page's language; the English goes to the log.
TEST(Autostart, ARefusalSaysWhyInRussian) {
  Folders folders("refusals");
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  // The autostart folder's place is taken by a file.
  std::filesystem::create_directories(folders.dir / "config");
  std::ofstream(folders.dir / "config" / "autostart") << "x";
  EXPECT_EQ(ask(service, "enable"),
            (Answer{false, "не удалось сохранить файл автозапуска: часть пути не является папкой"}));
  EXPECT_EQ(ask(service, "is_enabled"), (Answer{true, false}));
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(ask(service, "enable"), (Answer{false, "не найдена папка настроек для автозапуска"}));
  EXPECT_EQ(ask(service, "disable"), (Answer{false, "не найдена папка настроек для автозапуска"}));
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(ask(service, "start"), (Answer{false, "Command plugin:autostart|start not found"}));
}

}  // namespace
}  // namespace quorvane::shell::services
