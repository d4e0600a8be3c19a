#pragma once
// One remote input event, as the viewer's page builds it and control_input executes it.
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/json_reading.h"

namespace quorvane::commands {

struct MoveEvent {
  double x;
  double y;
};
struct ClickEvent {
  double x;
  double y;
  std::string button;
};
struct ScrollEvent {
  std::int32_t delta;
};
struct KeyEvent {
  std::string key;
};

using InputEvent = std::variant<MoveEvent, ClickEvent, ScrollEvent, KeyEvent>;

// Reads the object form {"kind":"move","x":..,"y":..} or the sequence form ["move",x,y].
// Ranges, button names and keys are checked when the event is executed, not here.
Read<InputEvent> read_input_event(const nlohmann::json& value);

}  // namespace quorvane::commands
