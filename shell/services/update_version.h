#pragma once
// Which offered release the updater takes: one strictly newer than the running version.
#include <string_view>

namespace quorvane::shell::services {

// True only when `candidate` parses and is strictly newer than `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace quorvane::shell::services
