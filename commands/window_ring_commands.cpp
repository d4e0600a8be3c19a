/*
 * Switches the viewer's window in and out of fullscreen and starts or stops the ring. The saved
 * flag is also the state: empty means fullscreen was not entered here. Entering fills it and
 * leaving empties it, both only after the window accepted the change. A ring start prepares the
 * directory, then the file, then the player, and ends at the first failure.
 */
#include "commands/window_ring_commands.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "commands/incoming_call_wav.h"

namespace quorvane::commands {

namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

// Creates or replaces the file with exactly these bytes; empty on success, else the system's text.
std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Cleared so that an old error is not reported; EIO stands in when a failing call sets none.
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return errno_text(errno ? errno : EIO);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return errno_text(errno ? errno : EIO);
  // Closing flushes buffered bytes, so a full disk may show only here. release() keeps the pointer
  // from closing the file twice.
  if (std::fclose(file.release()) != 0) return errno_text(errno ? errno : EIO);
  return std::nullopt;
}

}  // namespace

CommandResult<Unit> desktop_screen_fullscreen(CommandHost& host, ViewerFullscreen& saved, bool active) {
  std::shared_ptr<MainWindow> window = host.find_main_window();
  if (!window) return text_to_command_error(std::string(kWindowUnavailable));
  CommandResult<Unit> result = Unit{};
  {
    auto guard = saved.lock();
    if (guard.poisoned()) return text_to_command_error(std::string(kPoisonedLock));
    // A repeated enter must not save again: it would record true and lose the flag to restore.
    if (active && !guard->has_value()) {
      auto was = window->is_fullscreen();
      if (!was.ok()) {
        result = text_to_command_error(was.error());
      } else if (auto set = window->set_fullscreen(true); !set.ok()) {
        result = text_to_command_error(set.error());
      } else {
        *guard = was.value();
      }
    } else if (!active && guard->has_value()) {
      if (auto set = window->set_fullscreen(**guard); !set.ok()) {
        result = text_to_command_error(set.error());
      } else {
        guard->reset();
      }
    }
  }
  window.reset();  // the lock first, then the window handle
  return result;
}

CommandResult<bool> incoming_ring(CommandHost& host, platform::RingPlayer& player, bool active) {
  if (!active) {
    player.stop();
    return true;
  }
  auto dir = host.app_cache_dir();
  if (!dir.ok()) return text_to_command_error(dir.error());
  std::error_code ec;
  // A directory that already exists is not an error.
  std::filesystem::create_directories(dir.value(), ec);
  if (ec) return text_to_command_error(ec.message());
  const std::filesystem::path path = dir.value() / kRingFileName;
  if (auto failed = write_whole_file(path, incoming_call_wav())) return text_to_command_error(*failed);
  return player.start_loop(path);
}

}  // namespace quorvane::commands
