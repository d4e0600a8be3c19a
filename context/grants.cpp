/*
 * Builds the table of grants that say which window and origin may call which shell command, and
 * decides single calls against it. make_grant_table fills the table from the service command list;
 * admit_call looks a call up under the authority's mutex and returns either the admitting entries
 * or a refusal text. Those entries are pointers into the table, and command_scope follows their
 * scope ids to collect allow and deny values, while global_scope goes by group name alone. The
 * table must therefore outlive each result and keep its entry vectors unchanged while a result is
 * in use.
 */
#include "context/grants.h"

#include "context/host_settings.h"
#include "context/service_commands.h"

namespace quorvane {

namespace {

constexpr std::uint64_t kOpenUrlScope = 1;
constexpr std::uint64_t kOpenPathScope = 2;

nlohmann::json scope_value(std::string_view member, std::string text) {
  nlohmann::json value = nlohmann::json::object();
  value[std::string(member)] = std::move(text);
  return value;
}

// A local context covers local calls only, and its remote_url is then not read. A remote context
// without a pattern matches no call.
bool context_matches(const GrantContext& context, const CallOrigin& origin) {
  if (context.local) return origin.local;
  return !origin.local && context.remote_url && context.remote_url->matches(origin.url);
}

// An empty list matches nothing, so an entry without webview patterns can be reached through its
// window patterns only.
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
  // The commands granted to the page of the window `main`.
  for (const ServiceCommands& group : service_commands()) {
    for (std::string_view command : group.granted) {
      std::string key = "plugin:";
      key += group.group;
      key += '|';
      key += command;
      GrantEntry entry;
      entry.window_patterns.push_back(*main_pattern);
      // Only the opener group gets a command scope: open_url takes id 1, and any other granted
      // opener command falls to id 2, the path scope.
      if (group.group == "opener") entry.scope_id = command == "open_url" ? kOpenUrlScope : kOpenPathScope;
      std::vector<GrantEntry> entries;
      entries.push_back(std::move(entry));
      // emplace keeps the entry already present when a group lists a command twice, so a key holds
      // exactly one entry here.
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
  // Denials come first and go by origin alone: the labels of a denied entry are not compared, so
  // one matching origin blocks the key for every window.
  if (auto denied = table.denied.find(key); denied != table.denied.end()) {
    for (const GrantEntry& entry : denied->second)
      if (context_matches(entry.context, origin)) return found;
  }
  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return found;
  for (const GrantEntry& entry : allowed->second) {
    if (!context_matches(entry.context, origin)) continue;
    // A match on either label is enough, and the entry is added once even when both match.
    if (any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label))
      found.push_back(&entry);
  }
  return found;
}

Admission admit_call(const AccessAuthority& authority, const CallSite& call) {
  Admission admission;
  bool gated = false;
  {
    // The lock spans both reads, so the entries and the gating flag come from the same state of
    // the table. The name is split after the release because that needs only the call.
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
    // Without a bar, substr takes the whole rest as the group and the command stays empty. For
    // "plugin:fs|read_file|extra" the rest is "fs|read_file|extra", which gives "fs" and
    // "read_file"; the lookup above still used the full name.
    admission.group = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
      std::string_view command = rest.substr(bar + 1);
      admission.command = std::string(command.substr(0, command.find('|')));
    }
    refused = admission.entries.empty();
  } else {
    // An application command needs no entry when the page is local and the table is not gated. A
    // remote page needs one in either case.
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
      // Rules gathered from earlier entries are dropped, so the caller never gets a partial scope
      // beside the error.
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
  // Static, so the returned reference stays valid for groups that have no scope.
  static const ScopeRules kNone;
  auto scope = table.global_scopes.find(group);
  return scope == table.global_scopes.end() ? kNone : scope->second;
}

}  // namespace quorvane
