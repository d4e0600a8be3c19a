#pragma once
// One character of the basic multilingual plane to and from UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::platform {

inline std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

// The text's one character when it is exactly one of the basic multilingual plane in valid
// UTF-8 (shortest form, no surrogate); none otherwise.
inline std::optional<char32_t> single_bmp_character(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xc0) == 0x80; };
  if (text.size() == 1 && byte(0) < 0x80) return byte(0);
  if (text.size() == 2 && (byte(0) & 0xe0) == 0xc0 && follows(1)) {
    const char32_t c = ((byte(0) & 0x1fu) << 6) | (byte(1) & 0x3fu);
    if (c >= 0x80) return c;
  }
  if (text.size() == 3 && (byte(0) & 0xf0) == 0xe0 && follows(1) && follows(2)) {
    const char32_t c = ((byte(0) & 0x0fu) << 12) | ((byte(1) & 0x3fu) << 6) | (byte(2) & 0x3fu);
    if (c >= 0x800 && (c < 0xd800 || c > 0xdfff)) return c;
  }
  return std::nullopt;
}

}  // namespace quorvane::platform
