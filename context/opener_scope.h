#pragma once
// The opener's scope tests: which URLs and paths the page may open, and with which program.
#include <optional>
#include <string>
#include <string_view>

#include "context/fs_scope.h"
#include "context/grants.h"

namespace quorvane {

// open_url: the values are the command scope's followed by the opener's global scope, matched
// against the URL's normal form (normalize_url), which is what the opener then opens. Nothing
// when admitted, else "Not allowed to open url " + the URL (+ " with " + the program).
std::optional<std::string> check_open_url(std::string_view url, std::optional<std::string_view> program,
                                          const ScopeRules& command_scope, const ScopeRules& global_scope);

// open_path: the "path" values as patterns; the run-time file scope plays no part. Nothing when
// admitted, else "Not allowed to open path " + the path (+ " with " + the program).
std::optional<std::string> check_open_path(std::string_view path, std::optional<std::string_view> program,
                                           const ScopeRules& command_scope, const ScopeRules& global_scope,
                                           const PathVariables& variables);

}  // namespace quorvane
