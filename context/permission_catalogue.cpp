#include "context/permission_catalogue.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace quorvane {

namespace {

using Names = std::initializer_list<std::string_view>;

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
  void command_rules(Names commands) {
    for (std::string_view command : commands) command_rules(command);
  }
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
    return *std::find_if(rules_.begin(), rules_.end(),
                         [&](const PermissionRule& r) { return r.identifier == identifier; });
  }
  void set(std::string identifier, std::vector<std::string> members) {
    RuleSet set{identifier, "", std::move(members)};
    sets_.emplace(std::move(identifier), std::move(set));
  }
  void default_set(std::vector<std::string> members) { default_ = RuleSet{"default", "", std::move(members)}; }

  ServiceManifest finish() {
    std::sort(rules_.begin(), rules_.end(),
              [](const PermissionRule& a, const PermissionRule& b) { return a.identifier < b.identifier; });
    ServiceManifest manifest;
    manifest.default_set = std::move(default_);
    for (PermissionRule& rule : rules_) {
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

std::vector<std::string> allow_rules(Names commands) {
  std::vector<std::string> out;
  for (std::string_view command : commands) out.push_back("allow-" + dashed(command));
  return out;
}

// A manifest of command rules only, whose default set allows `granted` in that order.
ServiceManifest command_manifest(Names commands, Names granted) {
  ManifestBuilder builder;
  builder.command_rules(commands);
  builder.default_set(allow_rules(granted));
  return builder.finish();
}

const Names kAppGranted = {"bundle_type",       "identifier",      "name",
                           "register_listener", "remove_listener", "supports_multiple_windows",
                           "version",           "shell_version"};
const Names kAppCommands = {"bundle_type",
                            "identifier",
                            "name",
                            "register_listener",
                            "remove_listener",
                            "supports_multiple_windows",
                            "version",
                            "shell_version",
                            "app_hide",
                            "app_show",
                            "default_window_icon",
                            "exit",
                            "fetch_data_store_identifiers",
                            "remove_data_store",
                            "set_app_theme",
                            "set_dock_visibility"};
const Names kEvent = {"listen", "unlisten", "emit", "emit_to"};
const Names kImage = {"new", "from_bytes", "from_path", "rgba", "size"};
const Names kMenu = {"append",
                     "create_default",
                     "get",
                     "insert",
                     "is_checked",
                     "is_enabled",
                     "items",
                     "new",
                     "popup",
                     "prepend",
                     "remove",
                     "remove_at",
                     "set_accelerator",
                     "set_as_app_menu",
                     "set_as_help_menu_for_nsapp",
                     "set_as_window_menu",
                     "set_as_windows_menu_for_nsapp",
                     "set_checked",
                     "set_enabled",
                     "set_icon",
                     "set_text",
                     "text"};
const Names kPath = {"basename", "dirname",   "extname", "is_absolute",
                     "join",     "normalize", "resolve", "resolve_directory"};
const Names kTray = {"get_by_id",
                     "new",
                     "remove_by_id",
                     "set_icon",
                     "set_icon_as_template",
                     "set_icon_with_as_template",
                     "set_menu",
                     "set_show_menu_on_left_click",
                     "set_temp_dir_path",
                     "set_title",
                     "set_tooltip",
                     "set_visible"};
const Names kWebviewGranted = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};
const Names kWebviewCommands = {"get_all_webviews",
                                "webview_position",
                                "webview_size",
                                "internal_toggle_devtools",
                                "clear_all_browsing_data",
                                "create_webview",
                                "create_webview_window",
                                "print",
                                "reparent",
                                "set_webview_auto_resize",
                                "set_webview_background_color",
                                "set_webview_focus",
                                "set_webview_position",
                                "set_webview_size",
                                "set_webview_zoom",
                                "webview_close",
                                "webview_hide",
                                "webview_show"};
const Names kWindowGranted = {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                              "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                              "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                              "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                              "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                              "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                              "scale_factor",       "scene_identifier",   "theme",           "title"};
const Names kWindowOther = {"center",
                            "close",
                            "create",
                            "destroy",
                            "hide",
                            "maximize",
                            "minimize",
                            "request_user_attention",
                            "set_always_on_bottom",
                            "set_always_on_top",
                            "set_background_color",
                            "set_badge_count",
                            "set_badge_label",
                            "set_closable",
                            "set_content_protected",
                            "set_cursor_grab",
                            "set_cursor_icon",
                            "set_cursor_position",
                            "set_cursor_visible",
                            "set_decorations",
                            "set_effects",
                            "set_enabled",
                            "set_focus",
                            "set_focusable",
                            "set_fullscreen",
                            "set_icon",
                            "set_ignore_cursor_events",
                            "set_max_size",
                            "set_maximizable",
                            "set_min_size",
                            "set_minimizable",
                            "set_overlay_icon",
                            "set_position",
                            "set_progress_bar",
                            "set_resizable",
                            "set_shadow",
                            "set_simple_fullscreen",
                            "set_size",
                            "set_size_constraints",
                            "set_skip_taskbar",
                            "set_theme",
                            "set_title",
                            "set_title_bar_color",
                            "set_title_bar_style",
                            "set_visible_on_all_workspaces",
                            "show",
                            "start_dragging",
                            "start_resize_dragging",
                            "toggle_maximize",
                            "unmaximize",
                            "unminimize"};

ServiceManifest core_manifest() {
  ManifestBuilder builder;
  builder.default_set({"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"});
  return builder.finish();
}

ServiceManifest window_manifest() {
  ManifestBuilder builder;
  builder.command_rules(kWindowGranted);
  builder.command_rules(kWindowOther);
  builder.default_set(allow_rules(kWindowGranted));
  return builder.finish();
}

ServiceManifest dialog_manifest() {
  ManifestBuilder builder;
  for (std::string_view name : {"ask", "confirm", "message"}) {
    builder.allow("allow-" + std::string(name), {"message"});
    builder.deny("deny-" + std::string(name), {"message"});
  }
  builder.command_rules({"open", "save"});
  builder.default_set({"allow-message", "allow-save", "allow-open"});
  return builder.finish();
}

ServiceManifest opener_manifest() {
  ManifestBuilder builder;
  builder.command_rules({"open_path", "open_url", "reveal_item_in_dir"});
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

const Names kFsCommands = {"chmod",
                           "copy_file",
                           "create",
                           "exists",
                           "fstat",
                           "ftruncate",
                           "lstat",
                           "mkdir",
                           "open",
                           "read",
                           "read_dir",
                           "read_file",
                           "read_link",
                           "read_text_file",
                           "read_text_file_lines",
                           "read_text_file_lines_next",
                           "remove",
                           "rename",
                           "seek",
                           "size",
                           "stat",
                           "truncate",
                           "unwatch",
                           "watch",
                           "write",
                           "write_file",
                           "write_text_file"};
const Names kFsPlaces = {"app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
                         "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
                         "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
                         "runtime", "temp",     "template",  "video"};

// The directories a place stands for: "$" + the place in capitals; app stands for five.
std::vector<std::string> place_dirs(std::string_view place) {
  if (place == "app") return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
  std::string dir = "$";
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

ServiceManifest fs_manifest() {
  ManifestBuilder builder;
  builder.command_rules(kFsCommands);
  builder.rule("allow-write-file").allowed_commands = texts({"write_file", "open", "write"});
  builder.rule("allow-read-text-file-lines").allowed_commands =
      texts({"read_text_file_lines", "read_text_file_lines_next"});
  builder.allow("read-all",
                {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                 "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"});
  builder.allow("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"});
  builder.allow("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                               "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"});
  builder.allow("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"});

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
  windows_data.scope_deny.emplace();
  windows_data.scope_deny->push_back(value("path", "$APPLOCALDATA/EBWebView/**"));
  builder.add(std::move(windows_data));

  std::vector<std::string> write_all = {"allow-mkdir",      "allow-create",         "allow-copy-file", "allow-remove",
                                        "allow-rename",     "allow-truncate",       "allow-ftruncate", "allow-write",
                                        "allow-write-file", "allow-write-text-file"};
  builder.set("write-files", std::vector<std::string>(write_all.begin() + 1, write_all.end()));
  builder.set("write-all", std::move(write_all));
  builder.set("create-app-specific-dirs", {"allow-mkdir", "scope-app-index"});
  builder.set("read-app-specific-dirs-recursive",
              {"allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
               "allow-read-text-file-lines-next", "allow-exists", "scope-app-recursive"});
  builder.set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
  builder.default_set({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
  return builder.finish();
}

}  // namespace

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  catalogue.emplace("autostart",
                    command_manifest({"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}));
  catalogue.emplace("core", core_manifest());
  catalogue.emplace("core:app", command_manifest(kAppCommands, kAppGranted));
  catalogue.emplace("core:event", command_manifest(kEvent, kEvent));
  catalogue.emplace("core:image", command_manifest(kImage, kImage));
  catalogue.emplace("core:menu", command_manifest(kMenu, kMenu));
  catalogue.emplace("core:path", command_manifest(kPath, kPath));
  catalogue.emplace("core:resources", command_manifest({"close"}, {"close"}));
  catalogue.emplace("core:tray", command_manifest(kTray, kTray));
  catalogue.emplace("core:webview", command_manifest(kWebviewCommands, kWebviewGranted));
  catalogue.emplace("core:window", window_manifest());
  catalogue.emplace("dialog", dialog_manifest());
  catalogue.emplace("fs", fs_manifest());
  catalogue.emplace("global-shortcut",
                    command_manifest({"is_registered", "register", "register_all", "unregister", "unregister_all"},
                                     {}));
  catalogue.emplace("opener", opener_manifest());
  catalogue.emplace("updater", command_manifest({"check", "download", "download_and_install", "install"},
                                                {"check", "download", "install", "download_and_install"}));
  return catalogue;
}

}  // namespace quorvane
