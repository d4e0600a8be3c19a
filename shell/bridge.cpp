/*
 * Turns a page's JSON message into a command run by a service or the invoke handler, and sends the
 * reply back. receive() checks key, document and shape, then dispatch() derives the origin from
 * the caller's address, asks for admission and hands the call to route(). The Responder made early
 * in receive() travels with the call, so refusals and late results leave through the same sink.
 * PageDocuments decides which document's calls get in.
 */
#include "shell/bridge.h"

#include <exception>

#include "shell/invoke_key.h"
#include "shell/wire_bytes.h"

namespace quorvane::shell {

namespace {

void route(std::map<std::string, std::shared_ptr<Service>, std::less<>>& services, InvokeHandler& handler,
           BridgeCall call) {
  // Both are copied because the call is moved away below, while the not-found answer and the catch
  // still need them.
  const std::string name = call.command;
  const Responder responder = call.responder;
  try {
    if (name.rfind("plugin:", 0) == 0) {
      std::string_view rest = std::string_view(name).substr(7);
      auto bar = rest.find('|');
      // For "plugin:fs|read_file|extra" the group is "fs" and the command "read_file"; a second
      // bar ends the command. Without a bar the whole rest becomes the group and the call is
      // rejected below.
      std::string_view group = rest.substr(0, bar);
      std::string_view command;
      if (bar != std::string_view::npos) {
        command = rest.substr(bar + 1);
        command = command.substr(0, command.find('|'));
      }
      auto it = services.find(group);
      if (it == services.end() || bar == std::string_view::npos) {
        call.responder.reject("Command " + name + " not found");
        return;
      }
      // The command is a view into the local name, so it survives the move of the call but not the
      // return of route().
      it->second->invoke(command, std::move(call));
      return;
    }
    if (!handler(std::move(call)) && !responder.answered()) {
      responder.reject("Command " + name + " not found");
    }
  } catch (const std::exception& e) {
    // A failing service answers its call instead of taking the loop down.
    responder.reject(e.what());
  }
}

}  // namespace

Origin origin_of(std::string_view url) {
  if (url.substr(0, kAppOrigin.size()) == kAppOrigin &&
      (url.size() == kAppOrigin.size() || url[kAppOrigin.size()] == '/' || url[kAppOrigin.size()] == '?' ||
       url[kAppOrigin.size()] == '#')) {
    return Origin{true, {}};
  }
  return Origin{false, std::string(url)};
}

void PageDocuments::load_ended(bool replaced) {
  // A document that announced itself during the load has already taken over; otherwise the empty
  // token shuts out calls until one does.
  if (replaced && !announced_) replace({});
}

void PageDocuments::announced(const std::string& token) {
  announced_ = true;
  if (token != current_) replace(token);
}

void PageDocuments::replace(std::string token) {
  current_ = std::move(token);
  generation_.fetch_add(1);
  begun_();
}

// The empty check keeps an empty token from matching while no document has announced itself.
bool PageDocuments::admits(const nlohmann::json& token) const {
  return !current_.empty() && token.is_string() && token.get_ref<const std::string&>() == current_;
}

Bridge::Bridge(std::string invoke_key, Admission admission, InvokeHandler handler)
    : key_(std::move(invoke_key)), admission_(std::move(admission)), handler_(std::move(handler)) {}

void Bridge::add_service(std::shared_ptr<Service> service) {
  // A later service of the same group replaces the earlier one.
  std::string group(service->group());
  services_[std::move(group)] = std::move(service);
}

void Bridge::receive(std::string_view text, const Caller& caller, const Sink& sink) {
  receive(text, WireRuns{}, caller, sink);
}

void Bridge::receive(std::string_view text, const WireRuns& runs, const Caller& caller, const Sink& sink) {
  // With exceptions off, bad text yields a discarded value, which is no object and is dropped
  // unanswered.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  auto key = message.find("key");
  const bool keyed = key != message.end() && key->is_string() &&
                     invoke_key_matches(key_, key->get_ref<const std::string&>());
  auto document = message.find("document");
  auto id_it = message.find("id");
  if (id_it == message.end() || !id_it->is_number_integer()) {
    if (keyed && caller.documents && document != message.end() && document->is_string() &&
        !document->get_ref<const std::string&>().empty()) {
      caller.documents->announced(document->get<std::string>());
    }
    return;
  }
  // Copied into the responder, which may answer after the message is gone.
  const nlohmann::json id = *id_it;
  const nlohmann::json from = document == message.end() ? nlohmann::json() : *document;

  Responder responder([sink, id, from](bool ok, nlohmann::json value) {
    nlohmann::json reply{{"kind", "reply"}, {"id", id}, {"document", from}, {"ok", ok}, {"value", std::move(value)}};
    sink(wire_text(std::move(reply)));
  });

  if (!keyed) {
    responder.reject("Invalid invoke key");
    return;
  }
  if (caller.documents && !caller.documents->admits(from)) {
    responder.reject(std::string(kNotTheDocument));
    return;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    responder.reject("invalid call: the command name must be a string");
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  // Only the args value is moved out, so cmd stays valid for the dispatch below.
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) args = std::move(*a);
  // No call needs more, and every step after this one may walk the value.
  if (nests_deeper_than(args, kMaxArgsDepth)) {
    responder.reject("invalid call: the arguments nest deeper than " + std::to_string(kMaxArgsDepth) + " levels");
    return;
  }
  decode_wire_bytes(args, runs);
  dispatch(cmd->get<std::string>(), std::move(args), caller, std::move(responder));
}

void Bridge::dispatch(std::string command, nlohmann::json args, const Caller& caller, Responder responder) {
  const Origin origin = origin_of(caller.url);
  if (auto refusal = admission_(command, caller, origin)) {
    responder.reject(*refusal);
    return;
  }
  route(services_, handler_,
        BridgeCall{std::move(command), std::move(args), caller.webview_label,
                   origin.local ? std::string(kAppOrigin) : origin.url, std::move(responder)});
}

}  // namespace quorvane::shell
