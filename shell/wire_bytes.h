#pragma once
// Bytes on the page bridge: a JSON text carries them as {"__bytes__": "<Base64>"}, about 1.33
// characters per byte, where a list of numbers takes about five. Inside the host they are
// binary JSON values, so services see bytes, not text.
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

// Turns every {"__bytes__": Base64} object of a received value into a binary value.
void decode_wire_bytes(nlohmann::json& value);

// The JSON text of a value to send, binary values written as {"__bytes__": Base64}.
std::string wire_text(nlohmann::json value);

}  // namespace quorvane::shell
