/*
 * Turns a request path into an answer from the asset table, with no state kept between calls. The
 * path is percent-decoded, made valid UTF-8 and turned into keys, which are tried in order until
 * one decodes to bytes. Except for ".svg" keys, the type comes from the content where that is
 * recognised, else from the extension; a page also gets the policy rewritten with its own hashes.
 * Decoding has to come before the split into components, so that "%2F" separates like a plain "/".
 */
#include "shell/asset_serving.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvane::shell {

namespace {

constexpr std::string_view kNotFound = "asset not found: ";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass, so a decoded "%" is not decoded again: "%2541" gives "%41". A "%" without two hex
// digits after it stays as it is, as in "100%zz%4".
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Valid UTF-8 stays; each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The range allowed for the second byte. It narrows after four lead bytes: E0 and F0 to rule
    // out overlong forms, ED to rule out surrogates, F4 to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    // `j` stops at the first byte that does not fit, and the next round starts there, so that byte
    // is not swallowed. E2 82 at the end gives one U+FFFD; ED A0 80 gives three, since A0 is
    // refused after ED and neither A0 nor 80 can lead.
    std::size_t j = i + 1;
    if (length > 0) {
      for (; j < i + length && j < bytes.size(); ++j) {
        const auto c = static_cast<unsigned char>(bytes[j]);
        const bool ok = j == i + 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) break;
      }
    }
    if (length > 0 && j == i + length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// `prefix` has to be in lower case, as only the bytes are folded. `at` must not exceed the size,
// or the unsigned subtraction would wrap.
bool starts_with_ascii_case_insensitive(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view prefix) {
  if (bytes.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (lower(static_cast<char>(bytes[at + k])) != prefix[k]) return false;
  }
  return true;
}

bool looks_like_html(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
  while (at < bytes.size() && is_space(static_cast<char>(bytes[at]))) ++at;
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"}) {
    if (!starts_with_ascii_case_insensitive(bytes, at, tag)) continue;
    // The tag name must end here, otherwise "<header>" would pass as "<head".
    const std::size_t end = at + tag.size();
    if (end == bytes.size() || bytes[end] == '>' || is_space(static_cast<char>(bytes[end]))) return true;
  }
  return false;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// What the content shows, when that is recognisable and not plain text.
std::optional<std::string_view> sniffed_type(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, {0x00, 'a', 's', 'm'})) return "application/wasm";
  if (starts_with_bytes(bytes, {0x00, 0x01, 0x00, 0x00, 0x00}) || starts_with_bytes(bytes, {'O', 'T', 'T', 'O'})) {
    return "application/font-sfnt";
  }
  if (starts_with_bytes(bytes, {'w', 'O', 'F', 'F'})) return "application/font-woff";
  if (starts_with_bytes(bytes, {'w', 'O', 'F', '2'})) return "application/font-woff2";
  if (starts_with_bytes(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (starts_with_bytes(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (starts_with_bytes(bytes, {'G', 'I', 'F', '8'})) return "image/gif";
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".txt", "text/plain"},
      {".html", "text/html"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".ttf", "application/font-sfnt"},
      {".otf", "application/font-sfnt"},
      {".woff", "application/font-woff"},
      {".woff2", "application/font-woff2"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".svg", "image/svg+xml"},
  }};
  // A dot in a directory name is not taken for an extension: "/v1.2/readme" has none.
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (same_ascii_case_insensitive(e, ext)) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace

// The trailing "/" goes before decoding, so an escaped one at the end stays in the path.
std::string asset_path(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", i), path.size());
    const std::string_view part = path.substr(i, end - i);
    // ".." is an ordinary name here: "a/../b" becomes "/a/../b", not "/b".
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    i = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHash> hashes) {
  // Without hashes the policy goes back byte for byte; otherwise it is rebuilt with single spaces,
  // "; " between directives and a ";" at the end.
  if (hashes.empty()) return std::string(policy);
  std::vector<std::vector<std::string>> directives;
  std::size_t i = 0;
  while (i <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', i), policy.size());
    auto tokens = split_tokens(policy.substr(i, end - i));
    // Empty stretches, as after a final ";", are left out, so `front()` below has a name to read.
    if (!tokens.empty()) directives.push_back(std::move(tokens));
    i = end + 1;
  }
  for (const auto& [target, name] : {std::pair{PolicyTarget::script, std::string_view("script-src")},
                                     std::pair{PolicyTarget::style, std::string_view("style-src")}}) {
    std::vector<std::string_view> sources;
    for (const auto& h : hashes) {
      if (h.target == target) sources.push_back(h.source);
    }
    if (sources.empty()) continue;
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const auto& d) { return same_ascii_case_insensitive(d.front(), name); });
    // A browser falls back to "default-src" only while the specific directive is missing, so
    // creating "script-src" ends that fallback; the "'self'" added below keeps the origin's own
    // scripts loadable.
    if (it == directives.end()) {
      directives.push_back({std::string(name)});
      // `push_back` may move the elements, so `it` is taken anew.
      it = directives.end() - 1;
    }
    auto& directive = *it;
    // Keywords match in any case but hashes exactly, as base64 is case-sensitive. The directive's
    // name at index 0 is skipped.
    const auto holds = [&](std::string_view source, bool any_case) {
      return std::any_of(directive.begin() + 1, directive.end(), [&](const std::string& s) {
        return any_case ? same_ascii_case_insensitive(s, source) : s == source;
      });
    };
    if (!holds("'self'", true)) directive.emplace_back("'self'");
    for (std::string_view source : sources) {
      if (!holds(source, false)) directive.emplace_back(source);
    }
  }
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    for (std::size_t k = 0; k < directive.size(); ++k) {
      if (k > 0) out += ' ';
      out += directive[k];
    }
  }
  out += ';';
  return out;
}

// The content outranks the extension: PNG bytes under a ".txt" key give "image/png".
std::string asset_content_type(std::string_view key, std::span<const std::uint8_t> bytes) {
  if (key.ends_with(".svg")) return "image/svg+xml";
  if (auto sniffed = sniffed_type(bytes)) return std::string(*sniffed);
  return std::string(type_by_extension(key));
}

AssetResponse serve_asset(const AssetSource& assets, std::string_view request_path, std::string_view policy) {
  const std::string path = asset_path(request_path);
  // "/guide" gives "/guide", "/guide.html", "/guide/index.html" and "/index.html". The last one
  // answers a path that names no file with the start page and status 200.
  const std::string tries[] = {asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
                               "/index.html"};
  for (const std::string& key : tries) {
    auto bytes = assets.decode_file(key);
    if (!bytes) continue;
    AssetResponse response;
    // The type is read from the bytes, so it has to be set before they are moved into the body.
    response.content_type = asset_content_type(key, *bytes);
    response.body = std::move(*bytes);
    // The key that was found decides, not the request: "/about" served from "/about.html" gets the
    // policy with that page's hashes.
    if (key.ends_with(".html")) {
      const auto hashes = assets.hashes_for_page(key);
      response.policy = policy_with_hashes(policy, hashes);
    }
    return response;
  }
  AssetResponse missing;
  missing.status = 500;
  missing.content_type = "text/plain";
  // Names the decoded path, not one of the keys tried, so "/no/such/" reports "no/such".
  const std::string text = std::string(kNotFound) + path;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

}  // namespace quorvane::shell
