#pragma once
// The release description at the updater's endpoint:
//   {"version": "0.3.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig>"}}}
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace quorvane::shell::services {

inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

struct Release {
  std::string version;
  std::string url;        // the package; HTTPS only
  std::string signature;  // the text of the package's .minisig file
  std::string notes;
  std::string pub_date;
  nlohmann::json raw;
};

platform::Result<Release> parse_release_manifest(std::string_view body, std::string_view target = kUpdateTarget);

// True for an absolute "https://host..." address.
bool is_https_url(std::string_view url);

}  // namespace quorvane::shell::services
