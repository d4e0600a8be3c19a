/*
 * Picks the platform name at compile time; a target neither Windows nor Apple reports linux.
 */
#include "commands/platform_commands.h"

namespace quorvane::commands {

std::string platform_info() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

bool supports_in_app_update() { return true; }

}  // namespace quorvane::commands
