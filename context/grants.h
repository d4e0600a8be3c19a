#pragma once
// The page's permission grants over the shell services and the admission of one page call.
//
// The page bridge, after it has accepted a call's invoke key, asks
//     Admission a = admit_call(authority, {command, window_label, webview_label, origin});
// and then either rejects the call with `a.refusal` (nothing runs) or hands it on: a service
// command ("plugin:<group>|<command>") to its service together with `a.entries`, any other name
// to the native command dispatcher. A service that needs its scope asks command_scope() and
// global_scope() with those entries.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/glob.h"
#include "context/permission_catalogue.h"

namespace quorvane {

// Allowed and denied scope values; each an object with one member, "path" or "url".
struct ScopeRules {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Where a call comes from: `local` when the calling page was served by the shell itself (the
// application's own scheme), else `remote` with the page's URL.
struct CallOrigin {
  bool local = true;
  std::string url;  // the page's URL when remote

  static CallOrigin Local() { return {true, {}}; }
  static CallOrigin Remote(std::string page_url) { return {false, std::move(page_url)}; }
};

// The origin a grant applies to: local pages, or remote pages whose URL matches the pattern.
struct GrantContext {
  bool local = true;
  std::optional<Glob> remote_url;
};

struct GrantEntry {
  GrantContext context;
  std::vector<Glob> window_patterns;
  std::vector<Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;  // key of GrantTable::command_scopes
};

using GrantMap = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct GrantTable {
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeRules> command_scopes;
  std::map<std::string, ScopeRules, std::less<>> global_scopes;
  bool app_commands_gated = false;
};

// The compiled-in table for this build's server origin (scheme://host[:port]). Throws
// ContextBuildError when a window pattern does not compile.
GrantTable make_grant_table(std::string_view server_origin);

// The entries that admit a call of `key` from this window, web view and origin, in table order;
// empty when none does.
std::vector<const GrantEntry*> lookup_grants(const GrantTable& table, std::string_view key,
                                             std::string_view window_label, std::string_view webview_label,
                                             const CallOrigin& origin);

struct CallSite {
  std::string_view command;       // the full name: "plugin:fs|read_file", "control_grant"
  std::string_view window_label;  // the window that holds the calling web view
  std::string_view webview_label;
  CallOrigin origin;
};

struct Admission {
  bool admitted = false;
  // "Command " + name + " not allowed by ACL" when refused.
  std::string refusal;
  // A "plugin:" name goes to its service; any other name to the native command dispatcher.
  bool service = false;
  std::string group;    // service commands: the text up to the first "|"
  std::string command;  // service commands: the text after it up to the next "|" or the end
  // The admitting entries of a service command; they point into the authority's table.
  std::vector<const GrantEntry*> entries;
};

class AccessAuthority;
Admission admit_call(const AccessAuthority& authority, const CallSite& call);

// The shell's access authority: the grants and the services' permission catalogue. The catalogue
// is kept for the whole run but never consulted for admission.
class AccessAuthority {
 public:
  AccessAuthority(PermissionCatalogue catalogue, GrantTable grants)
      : catalogue_(std::move(catalogue)), grants_(std::move(grants)) {}
  AccessAuthority(const AccessAuthority&) = delete;
  AccessAuthority& operator=(const AccessAuthority&) = delete;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  // Read-only after start-up.
  const GrantTable& grants() const { return grants_; }

 private:
  friend Admission admit_call(const AccessAuthority& authority, const CallSite& call);
  PermissionCatalogue catalogue_;
  GrantTable grants_;
  mutable std::mutex mutex_;
};

// The command scope of an admitted call: the allow and deny values of the command scopes that
// its entries name. Fails with "missing command scope for key " + id.
struct ScopeResult {
  ScopeRules rules;
  std::optional<std::string> error;
};
ScopeResult command_scope(const GrantTable& table, const std::vector<const GrantEntry*>& entries);

// The group's global scope, or two empty lists.
const ScopeRules& global_scope(const GrantTable& table, std::string_view group);

}  // namespace quorvane
