#include "shell/services/autostart_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

TEST(Autostart, WritesReadsAndRemovesTheEntry) {
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-autostart-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"});
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.enable());
  EXPECT_TRUE(service.is_enabled());
  std::ifstream in(dir / "autostart" / "dev.quorvane.client.desktop");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=\"/opt/q/quorvane\" --background\n"), std::string::npos);
  EXPECT_EQ(text.str().rfind("[Desktop Entry]\n", 0), 0u);

  std::optional<std::pair<bool, nlohmann::json>> answer;
  service.invoke("is_enabled",
                 BridgeCall{"plugin:autostart|is_enabled", {}, "main", "", Responder([&](bool ok, nlohmann::json v) {
                              answer.emplace(ok, v);
                            })});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, true);

  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.disable());  // already gone is fine
  std::filesystem::remove_all(dir);
}

// The desktop's own start-up settings switch an entry off without removing it: GNOME writes
// X-GNOME-Autostart-enabled=false, XFCE and the XDG rule Hidden=true.
TEST(Autostart, AnEntryTheDesktopMarksOffIsOff) {
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-autostart-marks-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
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
  };
  std::filesystem::create_directories(dir / "autostart");
  for (const auto& row : rows) {
    std::ofstream(dir / "autostart" / "dev.quorvane.client.desktop", std::ios::trunc) << row.text;
    EXPECT_EQ(service.is_enabled(), row.on) << row.name;
  }
  // Switched on again from the page, the entry is on whichever way it was off.
  EXPECT_FALSE(service.enable());
  EXPECT_TRUE(service.is_enabled());
  std::filesystem::remove_all(dir);
}

TEST(Autostart, TheEntryNamesTheIconItInstalls) {
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-autostart-icon-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"}, svg);
  const auto icon = dir / "data" / "icons" / "hicolor" / "scalable" / "apps" / "dev.quorvane.client.svg";
  EXPECT_EQ(service.icon_path(), icon);
  EXPECT_FALSE(service.enable());
  std::ifstream entry(dir / "config" / "autostart" / "dev.quorvane.client.desktop");
  std::stringstream text;
  text << entry.rdbuf();
  EXPECT_NE(text.str().find("\nIcon=dev.quorvane.client\n"), std::string::npos) << text.str();
  std::ifstream installed(icon);
  std::stringstream bytes;
  bytes << installed.rdbuf();
  EXPECT_EQ(bytes.str(), svg);

  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(std::filesystem::exists(icon));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::shell::services
