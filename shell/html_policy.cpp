/*
 * Builds a copy of the page with the policy in a meta element, its text escaped to fit a
 * double-quoted attribute. The place comes from a plain scan for tags, not a parse, and is tried
 * in order: after the head tag, else after the html tag, else at the very start. The last two wrap
 * the meta in a head of its own.
 */
#include "shell/html_policy.h"

#include <cctype>

namespace quorvane::shell {

namespace {

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The position just after the opening tag `name` (case-insensitive), or npos. Skips tags
// whose name only begins with `name` ("<header>" is not "<head>").
std::size_t after_open_tag(std::string_view html, std::string_view name) {
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    // Any later '<' leaves even less room for the name, so the whole search can end here.
    if (html.size() - i - 1 < name.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      // Only the page's side is lowered, so `name` must be passed in lower case.
      same = std::tolower(static_cast<unsigned char>(html[i + 1 + k])) == name[k];
    }
    if (!same) continue;
    std::size_t j = i + 1 + name.size();
    if (j < html.size() && html[j] != '>' && !std::isspace(static_cast<unsigned char>(html[j]))) continue;
    std::size_t end = html.find('>', j);
    return end == std::string_view::npos ? std::string_view::npos : end + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string place_policy(std::string_view html, std::string_view policy) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
  std::string page(html);
  // The offset found in `html` holds for `page` too, since the copy is still unchanged.
  if (std::size_t at = after_open_tag(html, "head"); at != std::string_view::npos) {
    page.insert(at, meta);
  } else if (std::size_t html_at = after_open_tag(html, "html"); html_at != std::string_view::npos) {
    page.insert(html_at, "<head>" + meta + "</head>");
  } else {
    page.insert(0, "<head>" + meta + "</head>");
  }
  return page;
}

}  // namespace quorvane::shell
