#include "shell/wire_bytes.h"

#include <array>

namespace quorvane::shell {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = decode_table();

void encode_bytes_in_place(nlohmann::json& value) {
  if (value.is_binary()) {
    std::string text = base64_encode(value.get_binary());
    value = nlohmann::json{{std::string(kBytesKey), std::move(text)}};
  } else if (value.is_structured()) {
    for (auto& item : value) encode_bytes_in_place(item);
  }
}

}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (rest == 2 ? std::uint32_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (last && c == '=' && k >= 4 - padding) {
        n <<= 6;
        continue;
      }
      const std::int8_t v = kDecode[static_cast<unsigned char>(c)];
      if (v < 0) return std::nullopt;
      n = (n << 6) | std::uint32_t(v);
    }
    out.push_back(std::uint8_t(n >> 16));
    if (!last || padding < 2) out.push_back(std::uint8_t(n >> 8));
    if (!last || padding < 1) out.push_back(std::uint8_t(n));
  }
  return out;
}

void decode_wire_bytes(nlohmann::json& value) {
  if (value.is_object()) {
    if (value.size() == 1) {
      auto marker = value.find(kBytesKey);
      if (marker != value.end() && marker->is_string()) {
        if (auto bytes = base64_decode(marker->get_ref<const std::string&>())) {
          value = nlohmann::json::binary(std::move(*bytes));
        }
        return;
      }
    }
    for (auto& item : value) decode_wire_bytes(item);
  } else if (value.is_array()) {
    for (auto& item : value) decode_wire_bytes(item);
  }
}

std::string wire_text(nlohmann::json value) {
  encode_bytes_in_place(value);
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorvane::shell
