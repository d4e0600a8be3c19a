#pragma once
// Reading typed values out of JSON, with the reader's refusal texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace quorvane::commands {

// The reader's reason for refusing a value.
struct Refusal {
  std::string reason;
};

// A value, or the reader's refusal.
template <typename T>
using Read = std::variant<T, Refusal>;

// How a refused value is named in a reason: "integer `5`", "string \"yes\"", "map".
std::string describe_json_value(const nlohmann::json& value);
// The same without the value itself, for arguments that may carry a secret: "integer".
std::string describe_json_type(const nlohmann::json& value);

Refusal invalid_type(const nlohmann::json& value, std::string_view expected);

Read<bool> read_bool(const nlohmann::json& value);
Read<std::uint32_t> read_u32(const nlohmann::json& value);
Read<std::int32_t> read_i32(const nlohmann::json& value);
// Any JSON number; an integer reads as its double value.
Read<double> read_f64(const nlohmann::json& value);
Read<std::string> read_string(const nlohmann::json& value);

}  // namespace quorvane::commands
