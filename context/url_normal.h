#pragma once
// A URL in the form a browser loads it, so a scope test sees what will be opened and not the
// text as given.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Scheme and host in lower case, "\" as "/" in the special schemes, percent-encoded unreserved
// characters decoded and other escapes in upper case, bytes outside ASCII escaped, dot segments
// of the path resolved, an empty path after an authority made "/". Nothing for a text without a
// scheme or with a space or control character.
std::optional<std::string> normalize_url(std::string_view url);

}  // namespace quorvane
