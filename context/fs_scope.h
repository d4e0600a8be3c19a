#pragma once
// Path scopes of the file-system service and the opener: path variables, path patterns, the
// canonical form of a tested path, the file-system decision and the run-time file scope that
// the save dialog extends.
#include <filesystem>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "context/glob.h"
#include "context/grants.h"

namespace quorvane {

inline constexpr std::string_view kTraversalRefusal =
    "cannot traverse directory, rewrite the path without the use of `../`";

// The directories the path variables stand for; unset when it cannot be determined.
struct PathVariables {
  // "$APPCACHE": $XDG_CACHE_HOME (when absolute) or $HOME/.cache, joined with the identifier.
  std::optional<std::filesystem::path> app_cache;

  static PathVariables from_environment(std::string_view identifier);
};

// A "path" value turned into a pattern: a leading path variable becomes its directory (in its
// canonical form, taken literally), later ".." components are dropped. Nothing when the
// variable's directory is unknown or the value is no pattern.
std::optional<Glob> compile_path_pattern(std::string_view value, const PathVariables& variables);

// The form in which a path is tested: absolute, symbolic links followed. A path that does not
// exist yet is the canonical form of its deepest existing ancestor plus the rest, so a link
// anywhere on the way counts where it points. Nothing when the path is empty, names a ".." below
// a missing folder, or cannot be resolved (a link loop, no permission to look).
std::optional<std::string> resolve_tested_path(std::string_view path);

// The traversal refusal when a path argument has a ".." component; checked while the
// arguments are read, before any scope test.
std::optional<std::string> check_no_traversal(std::string_view path);

// The patterns of the "path" values of some scope rules.
struct PathRules {
  std::vector<Glob> allow;
  std::vector<Glob> deny;

  static PathRules compile(const std::vector<const ScopeRules*>& scopes, const PathVariables& variables);
  bool allows(std::string_view resolved) const;
  bool denies(std::string_view resolved) const;
};

// Exact files the user picked in the save dialog; grows until the program ends. The dialog's
// save command adds to it and file-system commands on any thread read it.
class RuntimeFileScope {
 public:
  // Adds exactly that file, wildcard characters taken literally.
  void allow_file(std::string_view path);
  bool allows(std::string_view resolved) const;

 private:
  mutable std::shared_mutex mutex_;
  std::set<std::string, std::less<>> files_;
};

// The file-system service's decision for one path: nothing when admitted, else
// "forbidden path: " + the path.
std::optional<std::string> check_fs_path(std::string_view path, const PathRules& rules,
                                         const RuntimeFileScope& runtime);

}  // namespace quorvane
