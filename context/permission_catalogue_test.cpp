/*
 * Checks the permission catalogue from four sides: its size, chosen entries in detail, its
 * agreement with the grant table, and its agreement with the declared commands. Each test builds a
 * fresh catalogue. The third test expands a list of chosen entries through sets down to rules and
 * compares the outcome with make_grant_table, so a change to a rule, a set or a command list shows
 * up as a difference between the two. The counts are literal and have to be updated along with the
 * command lists.
 */
#include "context/permission_catalogue.h"

#include <set>

#include <gtest/gtest.h>

#include "context/grants.h"
#include "context/service_commands.h"

namespace quorvane {
namespace {

TEST(PermissionCatalogue, ManifestsRulesAndSets) {
  struct Row {
    const char* key;
    std::size_t rules, sets, defaults;
  };
  // Rows stand in the map's byte order because the loop walks both in step. Without extra rules
  // the count is twice the commands: core:window has 28 granted and 51 others, so 79 x 2 = 158.
  // For fs it is 27 x 2 = 54 from commands, 4 read rules, the bare scope rule, 75 scope rules of
  // places and 2 deny rules, 136 in total.
  const std::vector<Row> rows = {{"autostart", 6, 0, 3},      {"core", 0, 0, 9},
                                 {"core:app", 32, 0, 8},      {"core:event", 8, 0, 4},
                                 {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22},
                                 {"core:path", 16, 0, 8},     {"core:resources", 2, 0, 1},
                                 {"core:tray", 24, 0, 12},    {"core:webview", 36, 0, 4},
                                 {"core:window", 158, 0, 28}, {"dialog", 10, 0, 3},
                                 {"fs", 136, 155, 3},         {"global-shortcut", 10, 0, 0},
                                 {"opener", 7, 0, 3},         {"updater", 8, 0, 4}};
  PermissionCatalogue catalogue = build_permission_catalogue();
  // Stops the test on a different size, so the iterator below cannot run past the end of the map.
  ASSERT_EQ(catalogue.size(), rows.size());
  std::size_t rules = 0, sets = 0;
  auto it = catalogue.begin();
  for (const Row& row : rows) {
    ASSERT_EQ(it->first, row.key);
    const ServiceManifest& m = it->second;
    EXPECT_EQ(m.rules.size(), row.rules) << row.key;
    EXPECT_EQ(m.sets.size(), row.sets) << row.key;
    ASSERT_TRUE(m.default_set) << row.key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), row.defaults) << row.key;
    EXPECT_FALSE(m.global_scope_schema);
    for (const auto& [id, rule] : m.rules) {
      EXPECT_EQ(id, rule.identifier);
      EXPECT_FALSE(rule.description);
      EXPECT_FALSE(rule.version);
    }
    // Every member names a rule or set of its manifest (or, in core, another default set).
    for (const auto& [id, set] : m.sets)
      for (const std::string& member : set.members)
        EXPECT_TRUE(m.rules.count(member) || m.sets.count(member)) << row.key << " " << id << " " << member;
    for (const std::string& member : m.default_set->members) {
      if (it->first == "core") {
        // Cuts the 8 characters of ":default" from the end, so core:path:default must leave
        // core:path, a key of the catalogue.
        EXPECT_TRUE(catalogue.count(member.substr(0, member.size() - std::string(":default").size()))) << member;
      } else {
        EXPECT_TRUE(m.rules.count(member) || m.sets.count(member)) << row.key << " " << member;
      }
    }
    rules += m.rules.size();
    sets += m.sets.size();
    ++it;
  }
  EXPECT_EQ(rules, 507u);
  EXPECT_EQ(sets, 155u);
}

TEST(PermissionCatalogue, FormedByTheRules) {
  PermissionCatalogue catalogue = build_permission_catalogue();
  const ServiceManifest& fs = catalogue.at("fs");
  // The allow rule is widened after its pair is made and the deny rule is not, so the two are
  // checked separately.
  EXPECT_EQ(fs.rules.at("allow-write-file").allowed_commands,
            (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(fs.rules.at("deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
  EXPECT_TRUE(fs.rules.at("deny-write-file").allowed_commands.empty());
  const PermissionRule& recursive = fs.rules.at("scope-appcache-recursive");
  EXPECT_TRUE(recursive.allowed_commands.empty());
  EXPECT_EQ(*recursive.scope_allow, (std::vector<nlohmann::json>{{{"path", "$APPCACHE"}}, {{"path", "$APPCACHE/**"}}}));
  EXPECT_FALSE(recursive.scope_deny);
  EXPECT_EQ(fs.rules.at("scope-app-index").scope_allow->size(), 5u);
  EXPECT_EQ(fs.rules.at("scope-app").scope_allow->size(), 10u);
  EXPECT_EQ((*fs.rules.at("scope-app").scope_allow)[0], nlohmann::json({{"path", "$APPCONFIG"}}));
  EXPECT_FALSE(fs.rules.at("scope").scope_allow);
  EXPECT_EQ(*fs.rules.at("deny-webview-data-windows").platforms, std::vector<Platform>{Platform::Windows});
  EXPECT_EQ(fs.rules.at("deny-webview-data-linux").scope_deny->size(), 9u);
  EXPECT_EQ(fs.sets.at("allow-appcache-write").members, (std::vector<std::string>{"write-all", "scope-appcache"}));
  // One fewer than write-all, which also has allow-mkdir.
  EXPECT_EQ(fs.sets.at("write-files").members.size(), 9u);
  EXPECT_EQ(catalogue.at("dialog").rules.at("allow-confirm").allowed_commands, std::vector<std::string>{"message"});
  EXPECT_EQ(catalogue.at("core").default_set->members.front(), "core:path:default");
  EXPECT_EQ(catalogue.at("opener").rules.at("allow-default-urls").scope_allow->size(), 4u);
}

// Resolves chosen catalogue entries into grants as the build of the program did.
struct Resolved {
  std::map<std::string, std::optional<std::uint64_t>> keys;  // key -> command scope id
  std::map<std::uint64_t, ScopeRules> command_scopes;
  // Keyed by group name without "core:", with repeated values left out.
  std::map<std::string, std::vector<nlohmann::json>> global_allow;
  // Counts denied commands, not deny rules.
  std::size_t denied = 0;
};

// One entry to resolve. When scope is set, scope_id must be set too, because resolve_entry
// dereferences it to file the scope.
struct Choice {
  std::string manifest;
  std::string identifier;
  std::optional<std::uint64_t> scope_id;
  std::optional<nlohmann::json> scope;
};

// Walks from an entry down to its rules. The name default and the manifest's sets are tried first,
// and each member is resolved by a further call with the same choice, so a scope id given to a set
// reaches the commands of its rules. The recursion ends because the catalogue's sets lead down to
// rules.
void resolve_entry(const PermissionCatalogue& catalogue, const std::string& manifest_key, const std::string& identifier,
                   const Choice& choice, Resolved& out) {
  const ServiceManifest& manifest = catalogue.at(manifest_key);
  // Drops the 5 characters of "core:", so core:app becomes app and its command version gets the
  // key plugin:app|version.
  const std::string group = manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
  const RuleSet* set = nullptr;
  if (identifier == "default") {
    set = &*manifest.default_set;
  } else if (auto s = manifest.sets.find(identifier); s != manifest.sets.end()) {
    set = &s->second;
  }
  if (set) {
    for (const std::string& member : set->members) {
      // The last colon is the one to split at: core:path:default gives core:path and default,
      // where the first colon would give core and path:default. A member without a colon stays in
      // the same manifest.
      std::size_t colon = member.rfind(':');
      if (colon != std::string::npos)
        resolve_entry(catalogue, member.substr(0, colon), member.substr(colon + 1), choice, out);
      else resolve_entry(catalogue, manifest_key, member, choice, out);
    }
    return;
  }
  // An identifier that is neither a set nor a rule makes at() throw, which fails the test.
  const PermissionRule& rule = manifest.rules.at(identifier);
  // A command reached twice keeps one key with the latest scope id; open comes both from read-all
  // and from allow-write-file.
  for (const std::string& command : rule.allowed_commands)
    out.keys["plugin:" + group + "|" + command] = choice.scope_id;
  out.denied += rule.denied_commands.size();
  if (rule.scope_allow) {
    auto& into = out.global_allow[group];
    for (const nlohmann::json& value : *rule.scope_allow)
      if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
  }
  if (choice.scope) out.command_scopes[*choice.scope_id].allow = {*choice.scope};
}

TEST(PermissionCatalogue, ResolvedEntriesGiveExactlyTheGrants) {
  const std::string origin = "https://chat.example:8443";
  const std::vector<Choice> choices = {
      {"core", "default", {}, {}},
      {"autostart", "default", {}, {}},
      {"updater", "default", {}, {}},
      {"dialog", "allow-save", {}, {}},
      {"fs", "allow-appcache-read-recursive", {}, {}},
      {"fs", "allow-appcache-write-recursive", {}, {}},
      {"global-shortcut", "allow-register", {}, {}},
      {"global-shortcut", "allow-unregister", {}, {}},
      {"opener", "allow-open-path", 2, nlohmann::json({{"path", "$APPCACHE/updates/*"}})},
      {"opener", "allow-open-url", 1, nlohmann::json({{"url", origin + "/releases/*"}})},
  };
  PermissionCatalogue catalogue = build_permission_catalogue();
  Resolved resolved;
  for (const Choice& choice : choices) resolve_entry(catalogue, choice.manifest, choice.identifier, choice, resolved);

  GrantTable table = make_grant_table(origin);
  // The core default gives 92 keys, autostart 3, updater 4, dialog 1, fs 24, global-shortcut 2 and
  // opener 2. Equal sizes together with the lookups below mean that neither side has a key the
  // other lacks.
  ASSERT_EQ(resolved.keys.size(), 128u);
  ASSERT_EQ(table.allowed.size(), resolved.keys.size());
  for (const auto& [key, scope_id] : resolved.keys) {
    auto entry = table.allowed.find(key);
    ASSERT_NE(entry, table.allowed.end()) << key;
    EXPECT_EQ(entry->second.front().scope_id, scope_id) << key;
  }
  EXPECT_EQ(resolved.denied, 0u);
  ASSERT_EQ(resolved.command_scopes.size(), table.command_scopes.size());
  for (const auto& [id, scope] : resolved.command_scopes) {
    EXPECT_EQ(scope.allow, table.command_scopes.at(id).allow);
    EXPECT_EQ(scope.deny, table.command_scopes.at(id).deny);
  }
  // Only fs appears, since the opener choices name single command rules and so never reach
  // allow-default-urls. Nor do the fs choices reach deny-default, which fits the empty deny list
  // expected below.
  ASSERT_EQ(resolved.global_allow.size(), 1u);
  EXPECT_EQ(resolved.global_allow.at("fs"), table.global_scopes.at("fs").allow);
  EXPECT_TRUE(table.global_scopes.at("fs").deny.empty());
}

// The grants and the catalogue read one declaration of the page services' commands: every
// granted key is allowed by a rule of its group's manifest, and every command that a rule of a
// manifest names is one its group declares, with its own pair of rules.
TEST(PermissionCatalogue, EveryGrantedNameIsInTheCatalogueAndTheOtherWayRound) {
  PermissionCatalogue catalogue = build_permission_catalogue();
  GrantTable table = make_grant_table("https://chat.example:8443");
  // The pointers stay valid because the groups lie in a constant array with static storage.
  std::map<std::string, const ServiceCommands*> groups;
  for (const ServiceCommands& group : service_commands()) groups[std::string(group.group)] = &group;

  std::size_t granted = 0;
  for (const auto& [key, entries] : table.allowed) {
    // In plugin:fs|read_dir the bar is at 9: the group is the 2 characters from 7, the length of
    // "plugin:", and the command starts at 10.
    const std::size_t bar = key.find('|');
    ASSERT_TRUE(key.starts_with("plugin:") && bar != std::string::npos) << key;
    const ServiceCommands* group = groups.at(key.substr(7, bar - 7));
    const std::string command = key.substr(bar + 1);
    bool allowed = false;
    for (const auto& [id, rule] : catalogue.at(std::string(group->manifest)).rules) {
      const auto& commands = rule.allowed_commands;
      allowed = allowed || std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    EXPECT_TRUE(allowed) << key << " is granted but no rule of " << group->manifest << " allows it";
    ++granted;
  }
  EXPECT_EQ(granted, 128u);

  // The core manifest is entered by hand, as no declared group stands behind it.
  std::set<std::string> manifests{"core"};
  for (const ServiceCommands& group : service_commands()) {
    const ServiceManifest& manifest = catalogue.at(std::string(group.manifest));
    manifests.insert(std::string(group.manifest));
    // Granted and other commands count alike here: a rule may name either, and both need their
    // pair.
    std::set<std::string> declared(group.granted.begin(), group.granted.end());
    declared.insert(group.others.begin(), group.others.end());
    for (const auto& [id, rule] : manifest.rules) {
      for (const auto* commands : {&rule.allowed_commands, &rule.denied_commands})
        for (const std::string& command : *commands)
          EXPECT_TRUE(declared.count(command)) << group.manifest << " " << id << " names " << command;
    }
    for (const std::string& command : declared) {
      std::string dashed = command;
      std::replace(dashed.begin(), dashed.end(), '_', '-');
      EXPECT_TRUE(manifest.rules.count("allow-" + dashed)) << group.manifest << " " << command;
      EXPECT_TRUE(manifest.rules.count("deny-" + dashed)) << group.manifest << " " << command;
    }
  }
  // The reverse direction: a manifest that no group declares would fail here.
  for (const auto& [key, manifest] : catalogue) EXPECT_TRUE(manifests.count(key)) << key << " has no declared group";
}

}  // namespace
}  // namespace quorvane
