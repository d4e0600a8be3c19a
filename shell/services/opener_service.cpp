/*
 * Answers the two open commands: it reads the arguments, collects the scope rules of the grants
 * that cover the calling page, tests the target against them and the global rules, and only then
 * calls the launcher. Each path through the code ends in one reject or one resolve.
 */
#include "shell/services/opener_service.h"

#include "context/opener_scope.h"
#include "context/url_normal.h"
#include "shell/bridge.h"
#include "shell/services/args.h"

namespace quorvane::shell::services {

void OpenerService::invoke(std::string_view command, BridgeCall call) {
  try {
    if (command != "open_url" && command != "open_path") {
      return call.responder.reject("Command plugin:opener|" + std::string(command) + " not found");
    }
    const bool is_path = command == "open_path";
    Args args(command, call.args);
    const std::string target = args.text(is_path ? "path" : "url");
    const std::optional<std::string> program = args.optional_text("with");

    // The command scope of the entries that admitted this call.
    const CallOrigin origin = call.origin == kAppOrigin ? CallOrigin::Local() : CallOrigin::Remote(call.origin);
    const std::string key = "plugin:opener|" + std::string(command);
    auto entries = lookup_grants(grants_, key, call.label, call.label, origin);
    ScopeResult scope = command_scope(grants_, entries);
    if (scope.error) return call.responder.reject(*scope.error);
    const ScopeRules& global = global_scope(grants_, "opener");
    std::optional<std::string_view> with;
    // A view into program, which therefore has to live until the checks below are done.
    if (program) with = *program;
    auto refusal = is_path ? check_open_path(target, with, scope.rules, global, variables_)
                           : check_open_url(target, with, scope.rules, global);
    if (refusal) return call.responder.reject(*refusal);
    std::string path = target;
    if (is_path && gate_) {
      auto copy = verified_package_copy(target, *gate_);
      // The copy's own error is not passed on; the page sees just a refusal of the path.
      if (!copy.ok()) return call.responder.reject("Not allowed to open path " + target);
      // From here on the copy is used, so a later change to the original file does not affect what
      // opens.
      path = copy.value().string();
    }

    // What was admitted is the URL's normal form, so that is what opens.
    auto opened = launcher_(is_path ? path : *normalize_url(target), is_path);
    if (!opened.ok()) return call.responder.reject(opened.error());
    call.responder.resolve(nullptr);
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
