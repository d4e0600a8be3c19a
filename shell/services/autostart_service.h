#pragma once
// Start at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<id>.desktop);
// the page's "autostart" group: enable, disable, is_enabled, answered in the order asked on a
// thread of the service's own, so no file the user's folders hold ever stalls the main loop.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/service.h"
#include "shell/services/refusal.h"

namespace quorvane::shell::services {

// The Exec value of a desktop entry that runs `program` with `args`: every word quoted, with
// the escapes of both the Exec rules and the entry's string rules. Nothing when a word holds a
// control character, which an entry cannot carry.
std::optional<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args);

// The user's autostart folder, or nothing without $XDG_CONFIG_HOME and $HOME.
std::optional<std::filesystem::path> autostart_dir();

// The most of an entry that is read: ours is a few hundred bytes, and a larger one is no entry
// this program wrote.
inline constexpr std::size_t kEntryReadLimit = 64 * 1024;

class AutostartService : public Service {
 public:
  // `icon_svg`: the application icon, which the entry names (none when empty).
  AutostartService(std::string entry_name, std::string app_name, std::filesystem::path program,
                   std::vector<std::string> args, std::string icon_svg = {});
  ~AutostartService() override;

  std::string_view group() const override { return "autostart"; }
  void invoke(std::string_view command, BridgeCall call) override;

  // Nothing on success, else the refusal. Each writes through a fresh temporary file beside
  // its target, which refuses an existing file or link of its name, renamed into place.
  std::optional<Refusal> enable();
  std::optional<Refusal> disable();
  // Whether the entry is a desktop entry (a "[Desktop Entry]" group, no NUL byte, at most
  // kEntryReadLimit bytes) that the desktop has not switched off in its own settings; anything
  // else, an entry that cannot be read among them, is off. Enable writes it switched on again.
  bool is_enabled() const;
  // Removes the temporaries that a write killed half-way left beside the entry and the icon.
  void remove_leftovers() const;
  // The same on the service's thread, before any command; once the program is the running
  // instance.
  void clear_leftovers();
  std::optional<std::filesystem::path> entry_path() const;
  // Where the icon goes: $XDG_DATA_HOME/icons/hicolor/scalable/apps/<entry name>.svg.
  std::optional<std::filesystem::path> icon_path() const;

 private:
  void work();
  void queue(std::function<void()> job);

  std::string entry_name_;
  std::string app_name_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::string icon_svg_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;  // started with the first call
};

}  // namespace quorvane::shell::services
