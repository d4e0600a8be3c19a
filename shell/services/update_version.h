#pragma once
// Semantic versions of releases, compared by precedence (build metadata plays no part).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell::services {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
};

// "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros in numbers; nothing when malformed.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a has lower, equal or higher precedence than b.
int compare_versions(const Version& a, const Version& b);

// True only when `candidate` parses and is strictly newer than `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace quorvane::shell::services
