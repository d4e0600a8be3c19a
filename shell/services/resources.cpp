/*
 * Lets the page release a host object by its id: "close" takes the entry out of the shared
 * ResourceTable, and anything else is rejected with a text.
 */
#include "shell/services/resources.h"

#include "shell/services/args.h"

namespace quorvane::shell::services {

void ResourcesService::invoke(std::string_view command, BridgeCall call) {
  try {
    Args args(command, call.args);
    if (command != "close") {
      call.responder.reject("Command plugin:resources|" + std::string(command) + " not found");
      return;
    }
    const std::int64_t rid = args.integer("rid");
    // False means the id was never issued or is already closed, so closing the same id twice
    // rejects the second call.
    if (!table_->close(rid)) {
      call.responder.reject(invalid_resource(rid));
      return;
    }
    call.responder.resolve(nullptr);
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
