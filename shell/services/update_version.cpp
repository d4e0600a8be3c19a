/*
 * Compares two versions by precedence; if either does not parse, the answer is false, not an
 * error.
 */
#include "shell/services/update_version.h"

#include "context/version.h"

namespace quorvane::shell::services {

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto c = parse_version(candidate);
  auto now = parse_version(current);
  return c && now && compare_versions(*c, *now) > 0;
}

}  // namespace quorvane::shell::services
