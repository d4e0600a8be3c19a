#pragma once
// What a second launch hands to the running instance: its arguments (program path first) and
// its working directory, as raw bytes, so arguments that are not valid text survive unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

struct LaunchRequest {
  std::vector<std::string> args;
  std::string cwd;
};

// Longest message the running instance reads; anything longer is dropped.
inline constexpr std::size_t kMaxLaunchMessage = 1 << 20;

std::string encode_launch(const LaunchRequest& launch);
// Nothing when the bytes are not exactly one whole message.
std::optional<LaunchRequest> decode_launch(std::string_view bytes);

}  // namespace quorvane::shell
