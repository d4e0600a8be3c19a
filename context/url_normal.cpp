/*
 * Rewrites a URL into one comparable spelling, or rejects it. normalize_url checks the characters
 * and the scheme, cuts the rest into authority, path and query with fragment, and rebuilds the
 * text from these parts. Each part goes through normal_escapes; a path that starts with a slash or
 * follows an authority then goes through without_dot_segments. That order matters: an escaped dot
 * must be decoded before segments are compared with "." and "..".
 */
#include "context/url_normal.h"

#include <vector>

namespace quorvane {

namespace {

bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool unreserved(char c) { return alpha(c) || digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
int hex_value(char c) {
  if (digit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// One part's escapes in their normal form.
std::string normal_escapes(std::string_view part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    // An incomplete or non-hex escape fails this test, and its '%' is copied as it stands.
    if (c == '%' && i + 2 < part.size() && hex_value(part[i + 1]) >= 0 && hex_value(part[i + 2]) >= 0) {
      const char decoded = char(hex_value(part[i + 1]) * 16 + hex_value(part[i + 2]));
      // Only unreserved characters are decoded: "%7e" becomes "~", while "%2f" becomes "%2F" and
      // so never turns into a path separator.
      if (unreserved(decoded)) {
        out += decoded;
      } else {
        out += '%';
        out += upper(part[i + 1]);
        out += upper(part[i + 2]);
      }
      // Skips the two digits, so output is not decoded twice: "%2541" stays "%2541".
      i += 2;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The path's "." and ".." segments taken out; ".." never climbs above the root.
std::string without_dot_segments(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = absolute ? 1 : 0;
  bool ends_in_folder = false;
  // With <= a trailing slash still yields its empty last segment: "/a/" keeps "a" and "", which
  // join back to "/a/".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment == ".") {
      ends_in_folder = last;
    } else if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      // A final dot segment names a folder, so "/a/b/.." becomes "/a/" and not "/a".
      ends_in_folder = last;
    } else {
      kept.push_back(segment);
      ends_in_folder = false;
    }
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (ends_in_folder && !kept.empty()) out += '/';
  return out;
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view url) {
  for (char c : url) {
    // The cast keeps bytes from 0x80 up out of this test where char is signed; normal_escapes
    // escapes them later.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !alpha(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  std::string rest(url.substr(colon + 1));
  const bool special = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
                       scheme == "ftp" || scheme == "file";
  if (special) {
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
  }

  std::string out = scheme + ":";
  std::string_view tail = rest;
  const bool has_authority = tail.substr(0, 2) == "//";
  if (has_authority) {
    tail.remove_prefix(2);
    const std::size_t end = tail.find_first_of("/?#");
    std::string authority(tail.substr(0, end));
    tail.remove_prefix(end == std::string_view::npos ? tail.size() : end);
    // The last '@' ends the user information, which keeps its case here; the loop lowers only what
    // follows.
    const std::size_t at = authority.rfind('@');
    for (std::size_t i = at == std::string::npos ? 0 : at + 1; i < authority.size(); ++i) authority[i] = lower(authority[i]);
    out += "//" + normal_escapes(authority);
  }
  const std::size_t query = tail.find_first_of("?#");
  std::string path = normal_escapes(tail.substr(0, query));
  // Opaque paths (mailto:, tel:) have no segments to resolve.
  if (has_authority || (!path.empty() && path.front() == '/')) path = without_dot_segments(path);
  if (has_authority && path.empty()) path = "/";
  out += path;
  // This tail still begins with its '?' or '#'; dot segments in it are left alone.
  if (query != std::string_view::npos) out += normal_escapes(tail.substr(query));
  return out;
}

}  // namespace quorvane
