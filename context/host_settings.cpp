/*
 * Supplies the host's fixed configuration piece by piece: the window, the security policy, the
 * development address, the updater and the product data. Values that depend on the build, the
 * server origin and the updater's key, come in as parameters; the rest are constants. The
 * development address and the product version are parsed when asked for, and one that does not
 * parse ends in ContextBuildError instead of a default. No function keeps state, so they can be
 * called in any order.
 */
#include "context/host_settings.h"

#include <charconv>
#include <cstddef>

namespace quorvane {

std::string policy_text(const std::vector<CspDirective>& directives) {
  std::string text;
  for (const CspDirective& directive : directives) {
    // The separator goes before every directive but the first, and the final semicolon is added
    // once after the loop. Directive a with source x and b with y give "a x; b y;", while an empty
    // list gives an empty text.
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  if (!directives.empty()) text += ';';
  return text;
}

namespace {

// Plain ASCII ranges keep the result independent of the locale and are defined for negative char
// values, which std::isalpha is not.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// A URL's port: digits, no leading zero.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too long for 64 bits makes from_chars report an error, so it is refused and
  // never wraps.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  std::size_t sep = text.find("://");
  // A separator at position 0 would leave the scheme empty, and reading its first character below
  // would be out of range.
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Url url;
  std::string_view scheme = text.substr(0, sep);
  if (!is_alpha(scheme[0])) return std::nullopt;
  for (char c : scheme)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  url.scheme = std::string(scheme);
  std::string_view rest = text.substr(sep + 3);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string_view host = authority;
  // An IPv6 host contains colons itself, so its end is the closing bracket and not the first
  // colon.
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      authority = after;
    } else {
      authority = {};
    }
  } else {
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    authority = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (!is_alpha(c) && !is_digit(c) && c != '.' && c != '-' && c != '[' && c != ']' && c != ':') return std::nullopt;
  url.host = std::string(host);
  if (!authority.empty()) {
    auto port = parse_number(authority.substr(1));
    // The range test must come before the cast, which would turn 99999 into 34463.
    if (!port || *port > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(*port);
  }
  return url;
}

std::string product_name() { return std::string(settings::kProductName); }
std::string version_text() { return std::string(settings::kVersion); }
std::string identifier() { return std::string(settings::kIdentifier); }

WindowSettings main_window_settings() {
  WindowSettings window;
  window.label = std::string(settings::kMainWindow);
  window.url = "index.html";
  window.title = "Quorvane — Test " + version_text();
  window.width = 1150.0;
  window.height = 760.0;
  window.min_width = 850.0;
  window.min_height = 560.0;
  window.background_color = Rgba{0x17, 0x19, 0x23, 0xFF};
  return window;
}

std::vector<CspDirective> content_security_policy(std::string_view server_origin) {
  // The origin goes into img-src exactly as given. It must hold no blank or semicolon, since
  // policy_text joins the sources without quoting them.
  const std::string origin(server_origin);
  return {
      {"default-src", {"'self'", "customprotocol:", "asset:"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"worker-src", {"'self'", "blob:"}},
      {"font-src", {"'self'"}},
      {"connect-src",
       {"'self'", "ipc:", std::string(settings::kIpcOrigin), "http://127.0.0.1:8080", "ws://127.0.0.1:8080",
        "https:", "wss:"}},
      {"img-src", {"'self'", origin, "asset:", std::string(settings::kAssetOrigin), "blob:", "data:"}},
      {"media-src", {"'self'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
}

Url dev_server_url() {
  auto url = parse_url(settings::kDevUrl);
  if (!url) throw ContextBuildError("invalid development server address: " + std::string(settings::kDevUrl));
  return *url;
}

std::string frontend_dist() { return "../dist"; }

std::vector<std::string> bundle_icons() { return {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"}; }

UpdaterSettings updater_settings(std::string_view server_origin, std::string_view pubkey) {
  UpdaterSettings updater;
  // Plain concatenation: an origin that ends in a slash would give a double slash in the address.
  updater.endpoints.push_back(std::string(server_origin) + "/releases/latest.json");
  updater.pubkey = std::string(pubkey);
  updater.windows_install_mode = "passive";
  return updater;
}

ProductInfo product_info() {
  ProductInfo info;
  info.name = "Quorvane";
  // Only the product data needs the version in parts; version_text hands out the same constant
  // unparsed.
  auto version = parse_version(settings::kVersion);
  if (!version) throw ContextBuildError("invalid version: " + std::string(settings::kVersion));
  info.version = *version;
  info.authors = "Quorvane";
  info.description = "Quorvane cross-platform P2P communication client";
  info.package_name = "quorvane";
  return info;
}

}  // namespace quorvane
