#pragma once
// Start at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<id>.desktop);
// the page's "autostart" group: enable, disable, is_enabled.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/service.h"

namespace quorvane::shell::services {

// The Exec value of a desktop entry that runs `program` with `args`: every word quoted, with
// the escapes of both the Exec rules and the entry's string rules. Nothing when a word holds a
// control character, which an entry cannot carry.
std::optional<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args);

// The user's autostart folder, or nothing without $XDG_CONFIG_HOME and $HOME.
std::optional<std::filesystem::path> autostart_dir();

class AutostartService : public Service {
 public:
  // `icon_svg`: the application icon, which the entry names (none when empty).
  AutostartService(std::string entry_name, std::string app_name, std::filesystem::path program,
                   std::vector<std::string> args, std::string icon_svg = {});

  std::string_view group() const override { return "autostart"; }
  void invoke(std::string_view command, BridgeCall call) override;

  // Empty on success, else the error text.
  std::optional<std::string> enable();
  std::optional<std::string> disable();
  // Whether the entry is there and the desktop has not switched it off in its own settings;
  // enable writes it switched on again.
  bool is_enabled() const;
  std::optional<std::filesystem::path> entry_path() const;
  // Where the icon goes: $XDG_DATA_HOME/icons/hicolor/scalable/apps/<entry name>.svg.
  std::optional<std::filesystem::path> icon_path() const;

 private:
  std::string entry_name_;
  std::string app_name_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::string icon_svg_;
};

}  // namespace quorvane::shell::services
