#include "context/fs_scope.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>

namespace quorvane {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    parts.emplace_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

constexpr int kMaxLinks = 40;

}  // namespace

PathVariables PathVariables::from_environment(std::string_view identifier) {
  PathVariables variables;
  fs::path base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (home && *home && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".cache";
  } else {
    return variables;
  }
  variables.app_cache = base / std::string(identifier);
  return variables;
}

std::optional<std::string> resolve_tested_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string absolute(path);
  if (absolute.front() != '/') {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    absolute = join(cwd.string(), absolute);
  }
  std::deque<std::string> pending;
  for (std::string& part : split(absolute)) pending.push_back(std::move(part));

  std::string resolved = "/";
  bool missing = false;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Below a missing folder the system would refuse the path; so do we.
      if (missing) return std::nullopt;
      resolved = parent_of(resolved);
      continue;
    }
    std::string candidate = join(resolved, part);
    if (missing) {
      resolved = std::move(candidate);
      continue;
    }
    std::error_code ec;
    fs::file_status status = fs::symlink_status(candidate, ec);
    if (status.type() == fs::file_type::not_found) {
      missing = true;
      resolved = std::move(candidate);
      continue;
    }
    if (ec) return std::nullopt;
    if (status.type() == fs::file_type::symlink) {
      if (++links > kMaxLinks) return std::nullopt;
      fs::path target = fs::read_symlink(candidate, ec);
      if (ec) return std::nullopt;
      std::string target_text = target.string();
      if (target_text.empty()) return std::nullopt;
      if (target_text.front() == '/') resolved = "/";
      std::vector<std::string> target_parts = split(target_text);
      for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) pending.push_front(std::move(*it));
      continue;
    }
    resolved = std::move(candidate);
  }
  return resolved;
}

std::optional<std::string> check_no_traversal(std::string_view path) {
  for (const std::string& part : split(path))
    if (part == "..") return std::string(kTraversalRefusal);
  return std::nullopt;
}

std::optional<Glob> compile_path_pattern(std::string_view value, const PathVariables& variables) {
  std::vector<std::string> parts = split(value);
  std::string pattern;
  std::size_t first = 0;
  if (!parts.empty() && !parts[0].empty() && parts[0][0] == '$') {
    if (parts[0] != "$APPCACHE" || !variables.app_cache) return std::nullopt;
    auto base = resolve_tested_path(variables.app_cache->string());
    if (!base) return std::nullopt;
    pattern = glob_escape(*base);
    first = 1;
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (i > 0 && parts[i] == "..") continue;
    if (i > 0) pattern += '/';
    pattern += parts[i];
  }
  return Glob::compile(pattern, GlobMode::Path);
}

PathRules PathRules::compile(const std::vector<const ScopeRules*>& scopes, const PathVariables& variables) {
  PathRules rules;
  auto add = [&](const std::vector<nlohmann::json>& values, std::vector<Glob>& into) {
    for (const nlohmann::json& value : values) {
      if (!value.is_object()) continue;
      auto path = value.find("path");
      if (path == value.end() || !path->is_string()) continue;
      if (auto glob = compile_path_pattern(path->get_ref<const std::string&>(), variables))
        into.push_back(std::move(*glob));
    }
  };
  for (const ScopeRules* scope : scopes) {
    add(scope->allow, rules.allow);
    add(scope->deny, rules.deny);
  }
  return rules;
}

bool PathRules::allows(std::string_view resolved) const {
  for (const Glob& glob : allow)
    if (glob.matches(resolved)) return true;
  return false;
}

bool PathRules::denies(std::string_view resolved) const {
  for (const Glob& glob : deny)
    if (glob.matches(resolved)) return true;
  return false;
}

void RuntimeFileScope::allow_file(std::string_view path) {
  auto resolved = resolve_tested_path(path);
  if (!resolved) return;
  std::unique_lock lock(mutex_);
  files_.insert(std::move(*resolved));
}

bool RuntimeFileScope::allows(std::string_view resolved) const {
  std::shared_lock lock(mutex_);
  return files_.find(resolved) != files_.end();
}

std::optional<std::string> check_fs_path(std::string_view path, const PathRules& rules,
                                         const RuntimeFileScope& runtime) {
  auto resolved = resolve_tested_path(path);
  if (resolved && !rules.denies(*resolved) && (runtime.allows(*resolved) || rules.allows(*resolved)))
    return std::nullopt;
  return "forbidden path: " + std::string(path);
}

}  // namespace quorvane
