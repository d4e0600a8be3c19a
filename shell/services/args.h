#pragma once
// Reading a service call's named arguments; a missing or mistyped one rejects the call with a
// text that names the command and the key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::shell::services {

class ArgError {
 public:
  std::string text;
};

// Thrown by the readers; services catch it and reject the call with its text.
class Args {
 public:
  Args(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  const nlohmann::json* find(std::string_view key) const;
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> optional_integer(std::string_view key) const;
  std::uint64_t unsigned_integer(std::string_view key) const;
  bool flag(std::string_view key, bool fallback) const;
  std::vector<std::string> texts(std::string_view key) const;
  // An object argument, or an empty object when absent or null.
  const nlohmann::json& object(std::string_view key) const;
  // Bytes: a binary value (what the bridge makes of the page's byte form) or a JSON array of
  // numbers 0..255.
  std::vector<std::uint8_t> bytes(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view expected) const;

 private:
  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace quorvane::shell::services
