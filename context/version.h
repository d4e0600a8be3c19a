#pragma once
// Semantic versions: the product's own and those of offered releases.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// major.minor.patch with optional pre-release and build parts (each without its '-' or '+').
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
  std::string build;
  bool operator==(const Version&) const = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros in numbers; nothing when malformed.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a has lower, equal or higher precedence than b (build metadata
// plays no part).
int compare_versions(const Version& a, const Version& b);

}  // namespace quorvane
