/*
 * Reads single JSON values into C++ types without converting between JSON types, and words the
 * refusal when a value doesn't fit. The readers return either the value or a Refusal; a wrong JSON
 * type goes through invalid_type, while an integer outside the target range gets an "invalid
 * value" reason. Both wordings take their description from describe_json_value.
 */
#include "commands/json_reading.h"

#include <limits>

namespace quorvane::commands {

std::string describe_json_type(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    // The parser stores non-negative integers as unsigned and negative ones as signed; the wording
    // hides that difference.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return describe_json_type(value) + " `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // dump already adds the double quotes and escapes, so the text move comes out as string
      // "move".
      return "string " + value.dump();
    default:
      return describe_json_type(value);
  }
}

Refusal invalid_type(const nlohmann::json& value, std::string_view expected) {
  return Refusal{"invalid type: " + describe_json_value(value) + ", expected " + std::string(expected)};
}

namespace {

// An integer of any sign within [lo, hi]; the reason names `expected` otherwise.
template <typename T>
Read<T> read_integer(const nlohmann::json& value, std::string_view expected) {
  // Both limits must fit in std::int64_t for the signed comparison below to hold, which is true of
  // the 32-bit types used here.
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  // Has to come first, because is_number_integer is also true for unsigned values.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(hi)) return static_cast<T>(v);
  } else if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= static_cast<std::int64_t>(lo) && v <= static_cast<std::int64_t>(hi)) return static_cast<T>(v);
  } else {
    return invalid_type(value, expected);
  }
  // Reached only by integers out of range: -1 read as u32 gives "invalid value: integer `-1`,
  // expected u32".
  return Refusal{"invalid value: " + describe_json_value(value) + ", expected " + std::string(expected)};
}

}  // namespace

Read<bool> read_bool(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return invalid_type(value, "a boolean");
}

Read<std::uint32_t> read_u32(const nlohmann::json& value) { return read_integer<std::uint32_t>(value, "u32"); }

Read<std::int32_t> read_i32(const nlohmann::json& value) { return read_integer<std::int32_t>(value, "i32"); }

Read<double> read_f64(const nlohmann::json& value) {
  // Integers are accepted too, so 1 reads as 1.0.
  if (value.is_number()) return value.get<double>();
  return invalid_type(value, "f64");
}

Read<std::string> read_string(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return invalid_type(value, "a string");
}

}  // namespace quorvane::commands
