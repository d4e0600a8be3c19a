#pragma once
// Platform information, the in-app update flag and the commands that only an Android host serves.
#include <string>
#include <string_view>

namespace quorvane::commands {

inline constexpr std::string_view kAndroidOnly = "Доступно только на Android";

// The host's real platform.
std::string platform_info();

// This host's updater is real.
bool supports_in_app_update();

}  // namespace quorvane::commands
