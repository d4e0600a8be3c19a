#pragma once
// The one road from the page into the host's native commands.
//
// The page bridge hands every admitted call whose name does not start with "plugin:" to
// command_dispatcher on the main thread. A true result means the call was answered, or a task
// that will answer it was started. False means the name is not a native command: the call was
// dropped unanswered and the bridge rejects it with "Command <name> not found" through its own
// copy of the responder.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_host.h"
#include "shell/service.h"

namespace quorvane::commands {

// A payload sent as raw bytes instead of a JSON value.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};

using Payload = std::variant<nlohmann::json, RawBytes>;

// Success: the answer value (sent as its JSON text). Failure: a JSON value, always a string here.
struct CommandReply {
  bool ok = true;
  nlohmann::json value;
};

// The call's one-shot answer slot. The bridge keeps its own copy of the responder (they share
// one answered-once state). Answering takes the responder out under the slot's lock.
class ReplySlot {
 public:
  explicit ReplySlot(shell::Responder responder) : responder_(std::move(responder)) {}
  // Moved only by its owner, before any other thread can see it.
  ReplySlot(ReplySlot&& other) noexcept : responder_(std::move(other.responder_)) { other.responder_.reset(); }
  ReplySlot& operator=(ReplySlot&&) = delete;

 private:
  friend void deliver_command_reply(ReplySlot& slot, CommandReply reply);
  std::mutex mutex_;
  std::optional<shell::Responder> responder_;
};

// Hands the reply to the responder; later replies on the same slot are dropped. Any thread.
void deliver_command_reply(ReplySlot& slot, CommandReply reply);

struct CommandCall {
  std::string command;       // UTF-8, exactly as the page sent it
  Payload payload;           // normally an object of named arguments
  std::string window_label;  // the calling web view; gives the application handle
  ReplySlot reply;
};

// Moves a bridge call into a command call; nothing is copied or allocated.
CommandCall command_call_from_bridge(shell::BridgeCall&& call);

bool command_dispatcher(CommandHost& host, CommandCall call);

}  // namespace quorvane::commands
