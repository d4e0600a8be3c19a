/*
 * Turns a JSON value into one InputEvent, or into a Refusal that says why it can't be read. The
 * JSON type selects the object or the sequence reader; each resolves the kind first, collects that
 * kind's fields through read_field, and calls build only when they are all present. The first
 * problem met ends the read, so the order of the checks decides which reason the caller sees.
 */
#include "commands/input_event.h"

#include <array>
#include <optional>
#include <string_view>

namespace quorvane::commands {

namespace {

// The values index kVariants and kFields, and read_kind casts a table position back to a Kind, so
// the enum and both tables must keep the same order.
enum class Kind { move, click, scroll, key };

struct VariantInfo {
  std::string_view tag;
  std::string_view struct_name;
  std::size_t field_count;
};

constexpr std::array<VariantInfo, 4> kVariants{{
    {"move", "InputEvent::Move", 2},
    {"click", "InputEvent::Click", 3},
    {"scroll", "InputEvent::Scroll", 1},
    {"key", "InputEvent::Key", 1},
}};

// Fields in declaration order; the sequence form lists them in this order too.
constexpr std::array<std::array<std::string_view, 3>, 4> kFields{{
    {"x", "y", ""},
    {"x", "y", "button"},
    {"delta", "", ""},
    {"key", "", ""},
}};

std::string elements(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

Read<Kind> read_kind(const nlohmann::json& tag) {
  if (!tag.is_string()) return invalid_type(tag, "variant identifier");
  const auto& text = tag.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kVariants.size(); ++i) {
    if (text == kVariants[i].tag) return static_cast<Kind>(i);
  }
  return Refusal{"unknown variant `" + text + "`, expected one of `move`, `click`, `scroll`, `key`"};
}

// The fields of one variant as they are read, before the event is built.
struct Fields {
  std::optional<double> x, y;
  std::optional<std::string> text;  // button or key
  std::optional<std::int32_t> delta;
};

// Reads the field at `index` of `kind`; empty on success, else the refusal.
std::optional<Refusal> read_field(Kind kind, std::size_t index, const nlohmann::json& value, Fields& out) {
  // Serves each reader's result type by taking the value as alternative 0; on a refusal the slot
  // is left as it was.
  auto take = [](auto read, auto& slot) -> std::optional<Refusal> {
    if (auto* refusal = std::get_if<Refusal>(&read)) return *refusal;
    slot = std::move(std::get<0>(read));
    return std::nullopt;
  };
  switch (kind) {
    case Kind::move:
    case Kind::click:
      if (index == 0) return take(read_f64(value), out.x);
      if (index == 1) return take(read_f64(value), out.y);
      return take(read_string(value), out.text);
    case Kind::scroll:
      return take(read_i32(value), out.delta);
    case Kind::key:
      return take(read_string(value), out.text);
  }
  return std::nullopt;
}

// Dereferences the optionals unchecked, so the caller must have read every field of `kind` first.
// The text is moved out of `f`.
InputEvent build(Kind kind, Fields& f) {
  switch (kind) {
    case Kind::move:
      return MoveEvent{*f.x, *f.y};
    case Kind::click:
      return ClickEvent{*f.x, *f.y, std::move(*f.text)};
    case Kind::scroll:
      return ScrollEvent{*f.delta};
    case Kind::key:
      break;
  }
  return KeyEvent{std::move(*f.text)};
}

Read<InputEvent> read_object(const nlohmann::json& object) {
  auto tag = object.find("kind");
  if (tag == object.end()) return Refusal{"missing field `kind`"};
  auto kind = read_kind(*tag);
  if (auto* refusal = std::get_if<Refusal>(&kind)) return *refusal;
  const auto k = std::get<Kind>(kind);
  const auto& names = kFields[static_cast<std::size_t>(k)];
  const std::size_t count = kVariants[static_cast<std::size_t>(k)].field_count;

  // Members in ascending byte order of their names (the object keeps them sorted).
  Fields fields;
  std::array<bool, 3> seen{};
  for (const auto& [name, value] : object.items()) {
    // Comparing only the first `count` names keeps the empty padding in kFields from matching a
    // member named "". Members that match no field, `kind` among them, are skipped.
    for (std::size_t i = 0; i < count; ++i) {
      if (name != names[i]) continue;
      if (auto refusal = read_field(k, i, value, fields)) return *refusal;
      seen[i] = true;
    }
  }
  // Runs after the present members were read, so a wrong type is reported ahead of a missing
  // field; among missing fields, the first in declaration order is named.
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i]) return Refusal{"missing field `" + std::string(names[i]) + "`"};
  }
  return build(k, fields);
}

Read<InputEvent> read_sequence(const nlohmann::json& array) {
  if (array.empty()) return Refusal{"missing field `kind`"};
  auto kind = read_kind(array[0]);
  if (auto* refusal = std::get_if<Refusal>(&kind)) return *refusal;
  const auto k = std::get<Kind>(kind);
  const auto& info = kVariants[static_cast<std::size_t>(k)];
  // Element 0 is the tag. The empty check above keeps this subtraction from wrapping around.
  const std::size_t given = array.size() - 1;

  Fields fields;
  for (std::size_t i = 0; i < info.field_count; ++i) {
    // Earlier fields are read before the shortage is noticed: ["move",0.5] reads x, then stops at
    // i = 1 with given = 1 and reports length 1. ["move","a"] is refused for the type of "a"
    // instead.
    if (i >= given) {
      return Refusal{"invalid length " + std::to_string(i) + ", expected struct variant " +
                     std::string(info.struct_name) + " with " + elements(info.field_count)};
    }
    if (auto refusal = read_field(k, i, array[i + 1], fields)) return *refusal;
  }
  // Surplus elements are counted only after the expected ones were read, so a wrong type among
  // those is reported first.
  if (given > info.field_count) {
    return Refusal{"invalid length " + std::to_string(given) + ", expected " + elements(info.field_count) +
                   " in sequence"};
  }
  return build(k, fields);
}

}  // namespace

Read<InputEvent> read_input_event(const nlohmann::json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_sequence(value);
  return invalid_type(value, "internally tagged enum InputEvent");
}

}  // namespace quorvane::commands
