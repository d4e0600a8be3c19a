#include "commands/dispatcher.h"

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "commands/native_commands.h"
#include "commands/task_runtime.h"

namespace quorvane::commands {

namespace {

// An unexpected exception still answers the call, with its own text.
template <typename Body>
void answering(CommandCall& call, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    deliver_command_reply(call.reply, CommandReply{false, nlohmann::json(std::string(e.what()))});
  } catch (...) {
    deliver_command_reply(call.reply, CommandReply{false, nlohmann::json("unknown error")});
  }
}

// The ring and the token storage each run one call at a time in arrival order, so a stop is
// never overtaken by an earlier start and a read never by an earlier store.
Strand& ring_strand() {
  static Strand* strand = new Strand(TaskRuntime::shared());
  return *strand;
}

// Input waits there, not on the main thread, so a revocation and every other call are answered
// while a slow key is typed.
Strand& input_strand() {
  static Strand* strand = new Strand(TaskRuntime::shared());
  return *strand;
}

Strand& token_strand() {
  static Strand* strand = new Strand(TaskRuntime::shared());
  return *strand;
}

// Runs a found command where its handler's type says. The ring, input and token tasks take their
// adapter here, on the main thread, with a hold that keeps it until the task is done: the host
// releases its adapters when the main loop ends, and a task may still be waiting in its queue then.
// An input's turn also tells the injector what it will type.
struct Run {
  CommandHost& host;
  CommandCall& call;

  void operator()(OnMainThread run) const {
    answering(call, [&] { run(host, call); });
  }
  void operator()(OnWorker run) const {
    TaskRuntime::shared().spawn(Task([run, call = std::move(call)]() mutable { answering(call, [&] { run(call); }); }));
  }
  void operator()(WithRing run) const {
    platform::RingPlayer& player = host.ring_player();
    ring_strand().post(Task([run, &host = host, &player, hold = player.hold(), call = std::move(call)]() mutable {
      answering(call, [&] { run(host, player, call); });
    }));
  }
  void operator()(WithInjectors run) const {
    platform::InputInjectorFactory& injectors = host.input_injectors();
    auto turn = injectors.turn(typed_ahead(call));
    input_strand().post(Task([run, &host = host, &injectors, turn = std::move(turn), call = std::move(call)]() mutable {
      answering(call, [&] { run(host, injectors, call); });
    }));
  }
  void operator()(WithSecrets run) const {
    platform::SecretStore& store = host.secret_store();
    const auto asked = platform::SecretStore::Clock::now();
    token_strand().post(Task([run, &store, asked, hold = store.hold(), call = std::move(call)]() mutable {
      answering(call, [&] { run(store, asked, call); });
    }));
  }
};

}  // namespace

void deliver_command_reply(ReplySlot& slot, CommandReply reply) {
  std::lock_guard<std::mutex> lock(slot.mutex_);
  if (!slot.responder_) return;
  shell::Responder responder = std::move(*slot.responder_);
  slot.responder_.reset();
  if (reply.ok) {
    responder.resolve(std::move(reply.value));
  } else {
    // Every failure of this catalogue is a JSON string.
    responder.reject(reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump());
  }
}

CommandCall command_call_from_bridge(shell::BridgeCall&& call) {
  return CommandCall{std::move(call.command), Payload(std::move(call.args)), std::move(call.label),
                     ReplySlot(std::move(call.responder))};
}

bool command_dispatcher(CommandHost& host, CommandCall call) {
  const NativeCommand* command = native_commands().find(call.command);
  if (!command) return false;
  std::visit(Run{host, call}, command->handler);
  return true;
}

}  // namespace quorvane::commands
