/*
 * Decides whether a URL or a path may be opened under a command scope and a global scope taken
 * together. Both checks return nothing when the open is allowed and the refusal text otherwise, so
 * a set result means refused. A matching deny value in either scope outweighs every allow value,
 * and a target that no allow value covers is refused.
 */
#include "context/opener_scope.h"

#include <vector>

#include "context/url_normal.h"

namespace quorvane {

namespace {

// A value names no program, so it admits an open only when the call names none either.
bool program_rule_holds(std::optional<std::string_view> program) { return !program.has_value(); }

std::string refusal(std::string_view what, std::string_view target,
                    std::optional<std::string_view> program) {
  std::string text = "Not allowed to open ";
  text += what;
  text += ' ';
  text += target;
  if (program) {
    text += " with ";
    text += *program;
  }
  return text;
}

bool url_matches(const nlohmann::json& value, std::string_view url) {
  // A value of another shape, such as one with only a "path" member, matches no URL and is passed
  // over without an error.
  if (!value.is_object()) return false;
  auto pattern = value.find("url");
  if (pattern == value.end() || !pattern->is_string()) return false;
  auto glob = Glob::compile(pattern->get_ref<const std::string&>(), GlobMode::Text);
  return glob && glob->matches(url);
}

}  // namespace

std::optional<std::string> check_open_url(std::string_view url, std::optional<std::string_view> program,
                                          const ScopeRules& command_scope, const ScopeRules& global_scope) {
  // The patterns see the normalized form, while the refusal quotes the URL as the caller wrote it.
  const std::optional<std::string> parsed = normalize_url(url);
  if (!parsed) return refusal("url", url, program);
  for (const ScopeRules* scope : {&command_scope, &global_scope})
    for (const nlohmann::json& value : scope->deny)
      if (url_matches(value, *parsed)) return refusal("url", url, program);
  // One matching allow value from either scope is enough, but a call that names a program is
  // refused even when its URL matches.
  for (const ScopeRules* scope : {&command_scope, &global_scope})
    for (const nlohmann::json& value : scope->allow)
      if (url_matches(value, *parsed) && program_rule_holds(program)) return std::nullopt;
  return refusal("url", url, program);
}

std::optional<std::string> check_open_path(std::string_view path, std::optional<std::string_view> program,
                                           const ScopeRules& command_scope, const ScopeRules& global_scope,
                                           const PathVariables& variables) {
  PathRules rules = PathRules::compile({&command_scope, &global_scope}, variables);
  auto resolved = resolve_tested_path(path);
  // The order matters: a path that did not resolve must stop here before it is dereferenced for
  // the rules.
  if (resolved && !rules.denies(*resolved) && rules.allows(*resolved) && program_rule_holds(program))
    return std::nullopt;
  return refusal("path", path, program);
}

}  // namespace quorvane
