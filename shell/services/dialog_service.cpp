/*
 * Turns the page's save command into a request to the picker, and puts a picked path into the
 * run-time scope before the page gets its answer.
 */
#include "shell/services/dialog_service.h"

#include "shell/services/args.h"

namespace quorvane::shell::services {

void DialogService::invoke(std::string_view command, BridgeCall call) {
  try {
    if (command != "save") {
      return call.responder.reject("Command plugin:dialog|" + std::string(command) + " not found");
    }
    Args args(command, call.args);
    const nlohmann::json& options = args.object("options");
    Args opts("save", options);
    SaveRequest request;
    request.title = opts.optional_text("title").value_or("");
    request.default_path = opts.optional_text("defaultPath").value_or("");
    if (const nlohmann::json* filters = opts.find("filters")) {
      if (!filters->is_array()) opts.fail("filters", "a list of filters");
      for (const auto& f : *filters) {
        Args filter("save", f);
        SaveRequest::Filter entry{filter.text("name"), filter.texts("extensions")};
        request.filters.push_back(std::move(entry));
      }
    }
    // The picker may report after this method has returned, so the callback holds its own copies
    // of the responder and the shared pointers, and nothing of `this` or `call`.
    const Responder responder = call.responder;
    picker_(request, [runtime = runtime_, partials = partials_, responder](std::optional<std::string> picked) {
      // An empty path counts as a cancel: it is neither remembered nor allowed.
      if (!picked || picked->empty()) return responder.resolve(nullptr);
      if (partials) partials->remember(*picked);
      runtime->allow_file(*picked);
      runtime->allow_file(partial_sibling(*picked));
      responder.resolve(*picked);
    });
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
