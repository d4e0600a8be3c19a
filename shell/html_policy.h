#pragma once
// Puts the content security policy into an HTML page as the first element of its head.
#include <string>
#include <string_view>

namespace quorvane::shell {

// Inserts <meta http-equiv="Content-Security-Policy" content="..."> right after the opening
// head tag; a page without one gets a head of its own after the html tag (or at the start).
std::string place_policy(std::string_view html, std::string_view policy);

}  // namespace quorvane::shell
