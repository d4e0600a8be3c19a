#pragma once
// Replaces a program file in one step: the new bytes go to a temporary file beside it, which is
// flushed, given the old file's mode and renamed over it. On any failure the old file stays.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/result.h"

namespace quorvane::shell::services {

platform::Status replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::shell::services
