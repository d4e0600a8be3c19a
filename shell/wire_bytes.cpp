/*
 * Converts between binary JSON values and the Base64 markers that stand for them in text. Outgoing
 * values pass through wire_text, which swaps each binary for a marker and then serializes.
 * Incoming values are already parsed when decode_wire_bytes walks them and swaps markers back,
 * taking the Base64 from the marker itself or from a run beside the text. One decoder template
 * serves 8-bit and 16-bit characters; it yields either all the bytes or nothing.
 */
#include "shell/wire_bytes.h"

#include <array>
#include <type_traits>
#include <utility>

namespace quorvane::shell {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Invalid characters need -1 because 0 is the digit 'A'; '='
// is -1 too, so padding has to be recognized before the lookup.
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
  // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, read as four six-bit digits: 77, 97, 110 give 19, 22, 5, 46, which
    // is "TWFu".
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left over makes two digits and "==", two make three digits and "=". The byte 77 alone
  // becomes "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (rest == 2 ? std::uint32_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A character's six bits, or -1 for one outside the alphabet.
template <typename Char>
std::int8_t digit(Char c) {
  // A plain char may be negative, so it is made unsigned before it serves as an index. Wider
  // characters are checked against 256 rather than cut to a byte, or U+0141 would pass for 'A'.
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code < 256 ? kDecode[code] : std::int8_t(-1);
}

template <typename Char>
std::optional<std::vector<std::uint8_t>> decode_base64(std::basic_string_view<Char> text) {
  // Together with the test for empty text, this makes sure that text[size - 2] and a full last
  // group exist.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == Char('=')) padding = text[text.size() - 2] == Char('=') ? 2 : 1;
  std::vector<std::uint8_t> out(text.size() / 4 * 3 - padding);
  std::uint8_t* at = out.data();
  // The last group is kept for the second loop, since only there is '=' allowed.
  const std::size_t whole = text.empty() ? 0 : text.size() - 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const std::int8_t a = digit(text[i]), b = digit(text[i + 1]), c = digit(text[i + 2]), d = digit(text[i + 3]);
    // A -1 among the four leaves the combined value negative, so one test covers them all.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) |
                            std::uint32_t(d);
    *at++ = std::uint8_t(n >> 16);
    *at++ = std::uint8_t(n >> 8);
    *at++ = std::uint8_t(n);
  }
  // Empty text decodes to zero bytes, which is a success.
  if (text.empty()) return out;
  std::uint32_t n = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const Char c = text[whole + k];
    // '=' counts only in the positions found as padding: in "T=Q=" the second character is
    // refused. The shift keeps the other digits in their place within the 24 bits.
    if (c == Char('=') && k >= 4 - padding) {
      n <<= 6;
      continue;
    }
    const std::int8_t v = digit(c);
    if (v < 0) return std::nullopt;
    n = (n << 6) | std::uint32_t(v);
  }
  *at++ = std::uint8_t(n >> 16);
  if (padding < 2) *at++ = std::uint8_t(n >> 8);
  if (padding < 1) *at++ = std::uint8_t(n);
  return out;
}

// The bytes a marker's value stands for: its own Base64, or the Base64 run it names.
std::optional<std::vector<std::uint8_t>> marker_bytes(const nlohmann::json& marker, const WireRuns& runs) {
  if (marker.is_string()) return decode_base64(std::string_view(marker.get_ref<const std::string&>()));
  // Negative and fractional numbers are not unsigned, so they name no run; the range is checked
  // before indexing.
  if (marker.is_number_unsigned() && marker.get<std::uint64_t>() < runs.size()) {
    return decode_base64(runs[marker.get<std::size_t>()]);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) { return decode_base64(text); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::u16string_view text) { return decode_base64(text); }

// With a list of its own rather than the call stack: a value nested as deep as its text allows
// must not run the thread out of stack.
void decode_wire_bytes(nlohmann::json& value, const WireRuns& runs) {
  // The pointers stay valid because a value is replaced only after it is popped, and its children
  // are then not queued.
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json& at = *pending.back();
    pending.pop_back();
    if (at.is_object() && at.size() == 1) {
      auto marker = at.find(kBytesKey);
      if (marker != at.end() && (marker->is_string() || marker->is_number())) {
        // The bytes are decoded into their own vector first, as the assignment destroys the
        // marker. A marker that does not decode stays as it is.
        if (auto bytes = marker_bytes(*marker, runs)) at = nlohmann::json::binary(std::move(*bytes));
        continue;
      }
    }
    if (at.is_structured()) {
      for (auto& item : at) pending.push_back(&item);
    }
  }
}

bool nests_deeper_than(const nlohmann::json& value, std::size_t limit) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    // The outermost container is level 1: [[1]] with limit 1 passes at the outer list and returns
    // true at the inner one, before its items are queued.
    if (depth + 1 > limit) return true;
    for (const auto& item : *at) pending.emplace_back(&item, depth + 1);
  }
  return false;
}

// Takes its own copy, since the markers are written into the value itself.
std::string wire_text(nlohmann::json value) {
  encode_bytes_in_place(value);
  // Compact output; invalid UTF-8 in a string becomes a replacement character where the default
  // handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorvane::shell
