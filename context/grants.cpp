#include "context/grants.h"

#include "context/host_settings.h"

namespace quorvane {

namespace {

struct GroupGrant {
  std::string_view group;
  std::vector<std::string_view> commands;
};

// The commands granted to the page of the window `main`, by group. `shell_version` is this
// shell's name for the app group's query of its own version.
const std::vector<GroupGrant>& granted_commands() {
  static const std::vector<GroupGrant> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"dialog", {"save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"copy_file",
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
        "read_text_file",
        "read_text_file_lines",
        "read_text_file_lines_next",
        "remove",
        "rename",
        "seek",
        "stat",
        "truncate",
        "unwatch",
        "watch",
        "write",
        "write_file",
        "write_text_file"}},
      {"global-shortcut", {"register", "unregister"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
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
        "text"}},
      {"opener", {"open_path", "open_url"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  return groups;
}

constexpr std::uint64_t kOpenUrlScope = 1;
constexpr std::uint64_t kOpenPathScope = 2;

nlohmann::json scope_value(std::string_view member, std::string text) {
  nlohmann::json value = nlohmann::json::object();
  value[std::string(member)] = std::move(text);
  return value;
}

bool context_matches(const GrantContext& context, const CallOrigin& origin) {
  if (context.local) return origin.local;
  return !origin.local && context.remote_url && context.remote_url->matches(origin.url);
}

bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  for (const Glob& pattern : patterns)
    if (pattern.matches(label)) return true;
  return false;
}

}  // namespace

GrantTable make_grant_table(std::string_view server_origin) {
  GrantTable table;
  auto main_pattern = Glob::compile(settings::kMainWindow, GlobMode::Text);
  if (!main_pattern) throw ContextBuildError("invalid window pattern: " + std::string(settings::kMainWindow));
  for (const GroupGrant& group : granted_commands()) {
    for (std::string_view command : group.commands) {
      std::string key = "plugin:";
      key += group.group;
      key += '|';
      key += command;
      GrantEntry entry;
      entry.window_patterns.push_back(*main_pattern);
      if (group.group == "opener") entry.scope_id = command == "open_url" ? kOpenUrlScope : kOpenPathScope;
      std::vector<GrantEntry> entries;
      entries.push_back(std::move(entry));
      table.allowed.emplace(std::move(key), std::move(entries));
    }
  }
  // The origin is taken literally: an IPv6 origin's brackets are no character set.
  table.command_scopes[kOpenUrlScope].allow.push_back(scope_value("url", glob_escape(server_origin) + "/releases/*"));
  table.command_scopes[kOpenPathScope].allow.push_back(scope_value("path", "$APPCACHE/updates/*"));
  ScopeRules fs;
  fs.allow.push_back(scope_value("path", "$APPCACHE"));
  fs.allow.push_back(scope_value("path", "$APPCACHE/**"));
  table.global_scopes.emplace("fs", std::move(fs));
  return table;
}

std::vector<const GrantEntry*> lookup_grants(const GrantTable& table, std::string_view key,
                                             std::string_view window_label, std::string_view webview_label,
                                             const CallOrigin& origin) {
  std::vector<const GrantEntry*> found;
  if (auto denied = table.denied.find(key); denied != table.denied.end()) {
    for (const GrantEntry& entry : denied->second)
      if (context_matches(entry.context, origin)) return found;
  }
  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return found;
  for (const GrantEntry& entry : allowed->second) {
    if (!context_matches(entry.context, origin)) continue;
    if (any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label))
      found.push_back(&entry);
  }
  return found;
}

Admission admit_call(const AccessAuthority& authority, const CallSite& call) {
  Admission admission;
  bool gated = false;
  {
    std::lock_guard<std::mutex> lock(authority.mutex_);
    admission.entries =
        lookup_grants(authority.grants_, call.command, call.window_label, call.webview_label, call.origin);
    gated = authority.grants_.app_commands_gated;
  }
  constexpr std::string_view kPrefix = "plugin:";
  admission.service = call.command.starts_with(kPrefix);
  bool refused;
  if (admission.service) {
    std::string_view rest = call.command.substr(kPrefix.size());
    std::size_t bar = rest.find('|');
    admission.group = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
      std::string_view command = rest.substr(bar + 1);
      admission.command = std::string(command.substr(0, command.find('|')));
    }
    refused = admission.entries.empty();
  } else {
    refused = admission.entries.empty() && (gated || !call.origin.local);
  }
  if (refused) {
    admission.entries.clear();
    admission.refusal = "Command " + std::string(call.command) + " not allowed by ACL";
    return admission;
  }
  admission.admitted = true;
  return admission;
}

ScopeResult command_scope(const GrantTable& table, const std::vector<const GrantEntry*>& entries) {
  ScopeResult result;
  for (const GrantEntry* entry : entries) {
    if (!entry->scope_id) continue;
    auto scope = table.command_scopes.find(*entry->scope_id);
    if (scope == table.command_scopes.end()) {
      result.rules = {};
      result.error = "missing command scope for key " + std::to_string(*entry->scope_id);
      return result;
    }
    result.rules.allow.insert(result.rules.allow.end(), scope->second.allow.begin(), scope->second.allow.end());
    result.rules.deny.insert(result.rules.deny.end(), scope->second.deny.begin(), scope->second.deny.end());
  }
  return result;
}

const ScopeRules& global_scope(const GrantTable& table, std::string_view group) {
  static const ScopeRules kNone;
  auto scope = table.global_scopes.find(group);
  return scope == table.global_scopes.end() ? kNone : scope->second;
}

}  // namespace quorvane
