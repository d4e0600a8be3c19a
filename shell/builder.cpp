/*
 * Gives a builder its defaults and wraps a bare service as a plugin named after its group, without
 * init or teardown.
 */
#include "shell/builder.h"

#include "shell/invoke_key.h"

namespace quorvane::shell {

Builder::Builder() : invoke_key_(make_invoke_key()), invoke_handler_([](BridgeCall) { return false; }) {}

void Builder::add_service(std::shared_ptr<Service> service) {
  std::string name(service->group());
  plugins_.push_back(Plugin{std::move(name), std::move(service), {}});
}

}  // namespace quorvane::shell
