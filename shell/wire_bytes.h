#pragma once
// Bytes on the page bridge: a JSON text carries them as {"__bytes__": "<Base64>"}, about 1.33
// characters per byte, where a list of numbers takes about five; or the text holds
// {"__bytes__": n} and the n-th Base64 run crosses beside it, so no JSON parser reads the runs.
// Inside the host they are binary JSON values, so services see bytes, not text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::shell {

inline constexpr std::string_view kBytesKey = "__bytes__";

std::string base64_encode(const std::vector<std::uint8_t>& bytes);
// Nothing for text that is not padded standard Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
// The same for UTF-16 text, as the page channel hands strings over.
std::optional<std::vector<std::uint8_t>> base64_decode(std::u16string_view text);

// Base64 runs that crossed beside a call's text, in the page's order.
using WireRuns = std::vector<std::u16string_view>;

// Turns every {"__bytes__": Base64} object of a received value, and every {"__bytes__": n}
// whose n-th run is Base64, into a binary value; other markers stay objects. Any depth.
void decode_wire_bytes(nlohmann::json& value, const WireRuns& runs = {});

// Whether objects and lists inside each other go deeper than `limit` levels (a scalar is none,
// {} or [1] one). Looks no further than that.
bool nests_deeper_than(const nlohmann::json& value, std::size_t limit);

// The JSON text of a value to send, binary values written as {"__bytes__": Base64}.
std::string wire_text(nlohmann::json value);

}  // namespace quorvane::shell
