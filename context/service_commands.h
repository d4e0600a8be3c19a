#pragma once
// The page services' commands, declared once. The grants (grants.h) give the window `main` the
// granted ones; the permission catalogue (permission_catalogue.h) has a rule pair for every
// command of a group, granted or not. A new page-service command is one name here.
#include <span>
#include <string_view>

namespace quorvane {

struct ServiceCommands {
  std::string_view group;     // the page calls "plugin:<group>|<command>"
  std::string_view manifest;  // the group's manifest in the catalogue: "fs", "core:window"
  // Granted to the page, in the order of the manifest's default set where that set allows them.
  std::span<const std::string_view> granted;
  // Known to the catalogue, not granted.
  std::span<const std::string_view> others;
};

// Every group, in the order of its manifest key.
std::span<const ServiceCommands> service_commands();

}  // namespace quorvane
