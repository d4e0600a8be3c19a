/*
 * Reads typed values out of a call's JSON arguments. The readers look a key up through find, which
 * treats a missing key, a null value and arguments that are no object alike, then check the type
 * and go to fail when it does not fit. Where a default or an empty result is allowed, it stands
 * for an absent key only; a value of the wrong type still fails.
 */
#include "shell/services/args.h"

namespace quorvane::shell::services {

namespace {
const nlohmann::json& empty_object() {
  // Static, so the reference that object() returns stays valid after the call.
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}
}  // namespace

void Args::fail(std::string_view key, std::string_view expected) const {
  // Looks again to tell the two cases apart: a null under "path" is reported as a missing key, the
  // number 5 there as "expected a string".
  const bool missing = find(key) == nullptr;
  std::string text = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: ";
  text += missing ? "command " + command_ + " missing required key " + std::string(key)
                  : "expected " + std::string(expected);
  throw ArgError{std::move(text)};
}

const nlohmann::json* Args::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  if (it == args_.end() || it->is_null()) return nullptr;
  // Points into the caller's JSON, so it holds only while that lives unchanged.
  return &*it;
}

std::string Args::text(std::string_view key) const {
  auto v = find(key);
  if (!v || !v->is_string()) fail(key, "a string");
  return v->get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return text(key);
}

std::int64_t Args::integer(std::string_view key) const {
  auto v = find(key);
  // Integer means the stored JSON type: 3.0 is a float and fails, as does the text "3".
  if (!v || !v->is_number_integer()) fail(key, "an integer");
  return v->get<std::int64_t>();
}

std::optional<std::int64_t> Args::optional_integer(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return integer(key);
}

std::uint64_t Args::unsigned_integer(std::string_view key) const {
  auto v = find(key);
  // The library stores integers as signed or unsigned. Only a signed one can be below zero, so -1
  // fails while an unsigned value above the int64 range passes.
  if (!v || !v->is_number_integer() || (!v->is_number_unsigned() && v->get<std::int64_t>() < 0)) {
    fail(key, "a non-negative integer");
  }
  return v->get<std::uint64_t>();
}

bool Args::flag(std::string_view key, bool fallback) const {
  auto v = find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) fail(key, "a boolean");
  return v->get<bool>();
}

std::vector<std::string> Args::texts(std::string_view key) const {
  auto v = find(key);
  if (!v || !v->is_array()) fail(key, "a list of strings");
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) fail(key, "a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

const nlohmann::json& Args::object(std::string_view key) const {
  auto v = find(key);
  if (!v) return empty_object();
  if (!v->is_object()) fail(key, "an object");
  return *v;
}

std::vector<std::uint8_t> Args::bytes(std::string_view key) const {
  auto v = find(key);
  if (v && v->is_binary()) return v->get_binary();
  if (!v || !v->is_array()) fail(key, "a list of bytes");
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_number_integer()) fail(key, "a list of bytes");
    auto n = item.get<std::int64_t>();
    // Tested before narrowing, where 256 would turn into 0.
    if (n < 0 || n > 255) fail(key, "a list of bytes");
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace quorvane::shell::services
