/*
 * Turns the declared command groups into permission manifests, one for each group plus one for
 * core. A builder gathers a group's rules in a vector and its sets in a map, and finish() turns
 * them into the manifest. Groups that need nothing but command rules share one path; dialog, fs,
 * opener and global-shortcut have functions of their own that add rules or choose a different
 * default set. Sets refer to rules and other sets by text alone, and nothing here checks that a
 * name exists; the catalogue's tests do.
 */
#include "context/permission_catalogue.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "context/service_commands.h"

namespace quorvane {

namespace {

using Names = std::initializer_list<std::string_view>;

// Dashes belong to rule identifiers; the command lists keep the declared spelling, so read_dir
// gives the rule allow-read-dir, whose allowed command is still read_dir.
std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::vector<std::string> texts(Names names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::string_view name : names) out.emplace_back(name);
  return out;
}

// Values are moved, never copied, into place: releasing a filled JSON value allocates.
nlohmann::json value(std::string_view member, std::string text) {
  nlohmann::json v = nlohmann::json::object();
  v[std::string(member)] = std::move(text);
  return v;
}

// Collects a manifest's rules, then inserts them in identifier order.
class ManifestBuilder {
 public:
  void command_rules(std::string_view command) {
    allow("allow-" + dashed(command), {command});
    deny("deny-" + dashed(command), {command});
  }
  // A rule pair for every command of the group, granted or not.
  void command_rules(const ServiceCommands& group) {
    for (std::string_view command : group.granted) command_rules(command);
    for (std::string_view command : group.others) command_rules(command);
  }
  // The identifier and the commands are separate because they need not match: allow-ask in the
  // dialog group allows message.
  void allow(std::string identifier, Names commands) {
    PermissionRule rule;
    rule.identifier = std::move(identifier);
    rule.allowed_commands = texts(commands);
    rules_.push_back(std::move(rule));
  }
  void deny(std::string identifier, Names commands) {
    PermissionRule rule;
    rule.identifier = std::move(identifier);
    rule.denied_commands = texts(commands);
    rules_.push_back(std::move(rule));
  }
  void add(PermissionRule rule) { rules_.push_back(std::move(rule)); }
  // The rule of that identifier, which must exist.
  PermissionRule& rule(std::string_view identifier) {
    // The reference points into the vector, so it is good only until the next rule is added.
    return *std::find_if(rules_.begin(), rules_.end(),
                         [&](const PermissionRule& r) { return r.identifier == identifier; });
  }
  void set(std::string identifier, std::vector<std::string> members) {
    // The identifier is copied into the set first and moved into the key afterwards; the other way
    // round the set could lose its name. When an identifier comes twice, emplace keeps the earlier
    // set.
    RuleSet set{identifier, "", std::move(members)};
    sets_.emplace(std::move(identifier), std::move(set));
  }
  void default_set(std::vector<std::string> members) { default_ = RuleSet{"default", "", std::move(members)}; }

  // Moves the parts out of the builder, so it must be the last call on it.
  ServiceManifest finish() {
    std::sort(rules_.begin(), rules_.end(),
              [](const PermissionRule& a, const PermissionRule& b) { return a.identifier < b.identifier; });
    ServiceManifest manifest;
    manifest.default_set = std::move(default_);
    for (PermissionRule& rule : rules_) {
      // The key is copied out before the rule is moved, since both need the identifier. A second
      // rule of the same identifier would be dropped silently by emplace.
      std::string key = rule.identifier;
      manifest.rules.emplace(std::move(key), std::move(rule));
    }
    manifest.sets = std::move(sets_);
    return manifest;
  }

 private:
  std::vector<PermissionRule> rules_;
  std::map<std::string, RuleSet> sets_;
  std::optional<RuleSet> default_;
};

// Goes through dashed() just as command_rules does, which is what makes these members match the
// rule identifiers. The order is kept: updater gives allow-check, allow-download, allow-install,
// allow-download-and-install.
std::vector<std::string> allow_rules(std::span<const std::string_view> commands) {
  std::vector<std::string> out;
  for (std::string_view command : commands) out.push_back("allow-" + dashed(command));
  return out;
}

// A manifest of command rules only, whose default set allows the granted commands in order.
ServiceManifest command_manifest(const ServiceCommands& group) {
  ManifestBuilder builder;
  builder.command_rules(group);
  builder.default_set(allow_rules(group.granted));
  return builder.finish();
}

ServiceManifest core_manifest() {
  // Members here carry a manifest key before the last colon: core:path:default is the default set
  // of core:path. The manifest has no rules or sets of its own.
  ManifestBuilder builder;
  builder.default_set({"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"});
  return builder.finish();
}

ServiceManifest dialog_manifest(const ServiceCommands& group) {
  ManifestBuilder builder;
  // The message command has a rule pair for each kind of box.
  for (std::string_view name : {"ask", "confirm", "message"}) {
    builder.allow("allow-" + std::string(name), {"message"});
    builder.deny("deny-" + std::string(name), {"message"});
  }
  // The command message is passed over because the loop above has already made allow-message and
  // deny-message. Two pairs from save and open join the three above, ten rules in total.
  for (std::span<const std::string_view> commands : {group.granted, group.others}) {
    for (std::string_view command : commands)
      if (command != "message") builder.command_rules(command);
  }
  // Written out by hand, so it does not follow the group's split: message and open are members
  // although they are declared among the others.
  builder.default_set({"allow-message", "allow-save", "allow-open"});
  return builder.finish();
}

ServiceManifest opener_manifest(const ServiceCommands& group) {
  ManifestBuilder builder;
  builder.command_rules(group);
  // Names no command and carries only URL patterns; the default set puts it beside allow-open-url,
  // which has no scope of its own.
  PermissionRule urls;
  urls.identifier = "allow-default-urls";
  std::vector<nlohmann::json> allow;
  for (std::string_view url : {"mailto:*", "tel:*", "http://*", "https://*"})
    allow.push_back(value("url", std::string(url)));
  urls.scope_allow = std::move(allow);
  builder.add(std::move(urls));
  builder.default_set({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  return builder.finish();
}

const Names kFsPlaces = {"app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
                         "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
                         "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
                         "runtime", "temp",     "template",  "video"};

// The directories a place stands for: "$" + the place in capitals; app stands for five.
std::vector<std::string> place_dirs(std::string_view place) {
  if (place == "app") return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
  std::string dir = "$";
  // Shifts a to z only, whatever the locale: appcache becomes $APPCACHE.
  for (char c : place) dir += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return {dir};
}

PermissionRule scope_rule(std::string identifier, const std::vector<std::string>& dirs, std::string_view suffix,
                          bool with_dir) {
  PermissionRule rule;
  rule.identifier = std::move(identifier);
  std::vector<nlohmann::json> allow;
  for (const std::string& dir : dirs) {
    if (with_dir) allow.push_back(value("path", dir));
    if (!suffix.empty()) allow.push_back(value("path", dir + std::string(suffix)));
  }
  rule.scope_allow = std::move(allow);
  return rule;
}

ServiceManifest fs_manifest(const ServiceCommands& group) {
  ManifestBuilder builder;
  builder.command_rules(group);
  // Has to follow command_rules(group), which creates the two rules widened here. Only the allow
  // side changes: deny-write-file still denies write_file alone.
  builder.rule("allow-write-file").allowed_commands = texts({"write_file", "open", "write"});
  builder.rule("allow-read-text-file-lines").allowed_commands =
      texts({"read_text_file_lines", "read_text_file_lines_next"});
  builder.allow("read-all",
                {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                 "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"});
  builder.allow("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"});
  builder.allow("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                               "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"});
  // The command size is one the group does not grant, and read-all leaves it out, so a set built
  // on read-meta allows something that a read set does not.
  builder.allow("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"});

  // An identifier and nothing else: scope_allow stays unset, which is not the same as an empty
  // list.
  PermissionRule empty;
  empty.identifier = "scope";
  builder.add(std::move(empty));
  for (std::string_view place : kFsPlaces) {
    const std::string p(place);
    const std::vector<std::string> dirs = place_dirs(place);
    builder.add(scope_rule("scope-" + p, dirs, "/*", true));
    builder.add(scope_rule("scope-" + p + "-index", dirs, "", true));
    builder.add(scope_rule("scope-" + p + "-recursive", dirs, "/**", true));
    builder.set("allow-" + p + "-meta", {"read-meta", "scope-" + p + "-index"});
    builder.set("allow-" + p + "-meta-recursive", {"read-meta", "scope-" + p + "-recursive"});
    builder.set("allow-" + p + "-read", {"read-all", "scope-" + p});
    builder.set("allow-" + p + "-read-recursive", {"read-all", "scope-" + p + "-recursive"});
    builder.set("allow-" + p + "-write", {"write-all", "scope-" + p});
    builder.set("allow-" + p + "-write-recursive", {"write-all", "scope-" + p + "-recursive"});
  }

  // The platform is recorded, not tested, so both webview data rules are in the catalogue on
  // either system.
  PermissionRule linux_data;
  linux_data.identifier = "deny-webview-data-linux";
  linux_data.platforms = std::vector<Platform>{Platform::Linux};
  std::vector<nlohmann::json> linux_paths;
  for (std::string_view path :
       {"$APPLOCALDATA/**/.localstorage", "$APPLOCALDATA/**/.localstorage/**", "$APPLOCALDATA/**/IndexedDB",
        "$APPLOCALDATA/**/IndexedDB/**", "$APPLOCALDATA/**/Local Storage", "$APPLOCALDATA/**/Local Storage/**",
        "$APPLOCALDATA/**/Service Worker", "$APPLOCALDATA/**/Service Worker/**", "$APPLOCALDATA/**/Cookies"})
    linux_paths.push_back(value("path", std::string(path)));
  linux_data.scope_deny = std::move(linux_paths);
  builder.add(std::move(linux_data));
  PermissionRule windows_data;
  windows_data.identifier = "deny-webview-data-windows";
  windows_data.platforms = std::vector<Platform>{Platform::Windows};
  // The optional must hold a list before push_back can reach into it.
  windows_data.scope_deny.emplace();
  windows_data.scope_deny->push_back(value("path", "$APPLOCALDATA/EBWebView/**"));
  builder.add(std::move(windows_data));

  std::vector<std::string> write_all = {"allow-mkdir",      "allow-create",         "allow-copy-file", "allow-remove",
                                        "allow-rename",     "allow-truncate",       "allow-ftruncate", "allow-write",
                                        "allow-write-file", "allow-write-text-file"};
  // Skips the first element, so allow-mkdir has to stay at the front: write-all has ten members
  // and write-files nine. The copy must be taken before write_all is moved away on the next step.
  builder.set("write-files", std::vector<std::string>(write_all.begin() + 1, write_all.end()));
  builder.set("write-all", std::move(write_all));
  builder.set("create-app-specific-dirs", {"allow-mkdir", "scope-app-index"});
  builder.set("read-app-specific-dirs-recursive",
              {"allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
               "allow-read-text-file-lines-next", "allow-exists", "scope-app-recursive"});
  builder.set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
  // These members are sets, not rules, and are expanded in turn; deny-default brings in the two
  // webview data rules.
  builder.default_set({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
  return builder.finish();
}

// Its default set allows nothing: the page's grants of the group are chosen rule by rule.
ServiceManifest global_shortcut_manifest(const ServiceCommands& group) {
  ManifestBuilder builder;
  builder.command_rules(group);
  builder.default_set({});
  return builder.finish();
}

ServiceManifest manifest_of(const ServiceCommands& group) {
  // The choice goes by group name, not manifest key. A group without a line here gets the plain
  // manifest, whose default set allows its granted commands.
  if (group.group == "dialog") return dialog_manifest(group);
  if (group.group == "fs") return fs_manifest(group);
  if (group.group == "global-shortcut") return global_shortcut_manifest(group);
  if (group.group == "opener") return opener_manifest(group);
  return command_manifest(group);
}

}  // namespace

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  // The map sorts by key, so the order of the groups does not show in the result; 15 groups and
  // core make 16 manifests. Of two groups with one manifest key, the first would stay.
  for (const ServiceCommands& group : service_commands()) {
    // The core manifest, whose default set names its groups' default sets, comes before them.
    if (group.manifest.starts_with("core:") && !catalogue.contains("core")) catalogue.emplace("core", core_manifest());
    catalogue.emplace(std::string(group.manifest), manifest_of(group));
  }
  return catalogue;
}

}  // namespace quorvane
