/*
 * Checks the autostart service on the real file system, with the XDG variables pointing into a
 * temporary directory so that the user's own configuration is not touched. Both service tests
 * enable, read the written files back, disable and remove the directory; the quoting of the
 * command line is tested on its own.
 */
#include "shell/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvane::shell {
namespace {

// Two layers of escaping show: "$" in a quoted word gets a backslash, which the entry's string
// value doubles, so one backslash in the input becomes four. "%" is doubled because it starts a
// field code. A plain option such as "--background" stays bare.
TEST(DesktopExec, QuotesEveryWord) {
  struct Row {
    std::string program, expected;
  } rows[] = {
      {"/opt/quorvane/quorvane", R"("/opt/quorvane/quorvane" --background)"},
      {"/opt/my apps/q", R"("/opt/my apps/q" --background)"},
      {"/a\"b$c`d\\e%f", R"("/a\\"b\\$c\\`d\\\\e%%f" --background)"},
  };
  for (const auto& row : rows) EXPECT_EQ(desktop_exec_line(row.program, {"--background"}), row.expected);
  // A control character gives no line at all; a line break would end the entry's value early.
  EXPECT_FALSE(desktop_exec_line("/a\nb", {"--background"}));
  EXPECT_FALSE(desktop_exec_line("/q", {"a\x01b"}));
  EXPECT_EQ(desktop_exec_line("/q", {"two words", "a$b"}), R"("/q" "two words" "a\\$b")");
}

TEST(Autostart, WritesReadsAndRemovesTheEntry) {
  // The process id keeps parallel runs apart.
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
  // Relies on the responder being called before `invoke` returns.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, true);

  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.disable());  // already gone is fine
  std::filesystem::remove_all(dir);
}

TEST(Autostart, TheEntryNamesTheIconItInstalls) {
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-autostart-icon-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  AutostartService service("dev.quorvane.client", "Quorvane", "/opt/q/quorvane", {"--background"}, svg);
  // The entry names the icon by id alone; desktops find the file by its place in the icon theme.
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
}  // namespace quorvane::shell
