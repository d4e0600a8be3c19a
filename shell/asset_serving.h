#pragma once
// How the shell answers a request under its own origin from the asset table: the path becomes
// a key, the fallbacks are tried, and a page gets the policy with the table's hashes added.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_source.h"

namespace quorvane::shell {

struct AssetResponse {
  int status = 200;  // 200, or 500 when not even "/index.html" could be served
  std::string content_type;
  std::vector<std::uint8_t> body;
  // Set for a page (a key ending in ".html"): the policy to serve with it.
  std::optional<std::string> policy;
};

// `request_path` is the URL's path as requested, still percent-encoded, without query or
// fragment; `policy` the configured content security policy.
AssetResponse serve_asset(const AssetSource& assets, std::string_view request_path, std::string_view policy);

// The request path as the shell names it: one trailing "/" removed, percent-decoded (bad
// UTF-8 becomes U+FFFD), "index.html" when empty, else without one leading "/".
std::string asset_path(std::string_view request_path);

// "/" + the path's components; "/" and "\" separate, empty and "." components are dropped.
std::string asset_key(std::string_view path);

// The policy with the script hashes added to "script-src" and the style hashes to "style-src";
// a directive that receives hashes is created when missing and gets "'self'" when it lacks it.
std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHash> hashes);

// "image/svg+xml" for ".svg" keys, else what the content shows, else by extension.
std::string asset_content_type(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::shell
