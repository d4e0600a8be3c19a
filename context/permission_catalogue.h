#pragma once
// The catalogue of the permissions that the shell services define: one manifest per service with
// its command rules, rule sets and default set. The page's grants were resolved from it when the
// program was built; at run time it is only held by the access authority, never consulted.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane {

enum class Platform : std::uint8_t { Windows = 1, Linux = 2 };

struct PermissionRule {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;  // the rule applies only there
  std::optional<std::uint64_t> version;
};

// Members name rules or sets of the same manifest, in declared order; the core manifest's
// default set names other manifests' default sets as "core:<group>:default".
struct RuleSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct ServiceManifest {
  std::optional<RuleSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, PermissionRule> rules;
  std::map<std::string, RuleSet> sets;
};

// Manifests by key ("autostart", "core", "core:app", ..., "updater"), in byte order.
using PermissionCatalogue = std::map<std::string, ServiceManifest>;

// Builds the 16 manifests in key order, each manifest's rules in identifier order.
PermissionCatalogue build_permission_catalogue();

}  // namespace quorvane
