#include "commands/dispatcher.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "commands/answers.h"
#include "commands/arguments.h"
#include "commands/control_commands.h"
#include "commands/platform_commands.h"
#include "commands/task_runtime.h"
#include "commands/token_commands.h"
#include "commands/window_ring_commands.h"

namespace quorvane::commands {

namespace {

enum class Command {
  control_grant,
  control_input,
  platform_info,
  android_voice,
  incoming_ring,
  control_revoke,
  android_prepare,
  android_set_output,
  android_screen_stop,
  android_screen_start,
  android_audio_devices,
  android_open_settings,
  supports_in_app_update,
  android_install_update,
  android_screen_fullscreen,
  desktop_screen_fullscreen,
  session_token_store,
  session_token_read,
  session_token_clear,
};

enum class Kind { sync, async };

struct Entry {
  std::string_view name;
  Command command;
  Kind kind;
};

constexpr std::array<Entry, 19> kCatalogue{{
    {"control_grant", Command::control_grant, Kind::sync},
    {"control_input", Command::control_input, Kind::sync},
    {"platform_info", Command::platform_info, Kind::sync},
    {"android_voice", Command::android_voice, Kind::async},
    {"incoming_ring", Command::incoming_ring, Kind::async},
    {"control_revoke", Command::control_revoke, Kind::sync},
    {"android_prepare", Command::android_prepare, Kind::async},
    {"android_set_output", Command::android_set_output, Kind::async},
    {"android_screen_stop", Command::android_screen_stop, Kind::async},
    {"android_screen_start", Command::android_screen_start, Kind::async},
    {"android_audio_devices", Command::android_audio_devices, Kind::async},
    {"android_open_settings", Command::android_open_settings, Kind::async},
    {"supports_in_app_update", Command::supports_in_app_update, Kind::sync},
    {"android_install_update", Command::android_install_update, Kind::async},
    {"android_screen_fullscreen", Command::android_screen_fullscreen, Kind::async},
    {"desktop_screen_fullscreen", Command::desktop_screen_fullscreen, Kind::sync},
    {"session_token_store", Command::session_token_store, Kind::async},
    {"session_token_read", Command::session_token_read, Kind::async},
    {"session_token_clear", Command::session_token_clear, Kind::async},
}};

constexpr std::size_t kShortestName = 13;
constexpr std::size_t kLongestName = 25;

// Length first, then the bytes of the names of that length; nothing is allocated.
const Entry* find_command(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const auto& entry : kCatalogue) {
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

// Answers the first argument failure and reports whether one was met.
template <typename T>
bool refused(ReplySlot& slot, CommandResult<T>& argument) {
  if (auto* failure = std::get_if<CommandFailure>(&argument)) {
    deliver_command_reply(slot, CommandReply{false, std::move(failure->value)});
    return true;
  }
  return false;
}

void run_sync(CommandHost& host, Command command, CommandCall& call) {
  ReplySlot& slot = call.reply;
  switch (command) {
    case Command::control_grant: {
      auto state = get_managed_state(host, call);
      if (refused(slot, state)) return;
      auto session = take_string_argument(call, "session");
      if (refused(slot, session)) return;
      respond_unit_result(slot, control_grant(*std::get<ControlState*>(state), host, std::get<std::string>(session)));
      return;
    }
    case Command::control_input: {
      auto state = get_managed_state(host, call);
      if (refused(slot, state)) return;
      auto session = take_string_argument(call, "session");
      if (refused(slot, session)) return;
      auto event = take_input_event_argument(call, "event");
      if (refused(slot, event)) return;
      respond_unit_result(slot, control_input(*std::get<ControlState*>(state), host, std::get<std::string>(session),
                                              std::get<InputEvent>(event)));
      return;
    }
    case Command::control_revoke: {
      auto state = get_managed_state(host, call);
      if (refused(slot, state)) return;
      respond_unit_result(slot, control_revoke(*std::get<ControlState*>(state)));
      return;
    }
    case Command::platform_info:
      respond_text_result(slot, platform_info());
      return;
    case Command::supports_in_app_update:
      respond_bool_result(slot, supports_in_app_update());
      return;
    case Command::desktop_screen_fullscreen: {
      AppHandle app = get_app_handle_argument(host, call);
      auto active = take_bool_argument(call, "active");
      if (refused(slot, active)) return;
      ViewerFullscreen* saved = app.host->viewer_fullscreen();
      if (!saved) {
        respond_unit_result(slot, unregistered_state_error("ViewerFullscreen", call.command));
        return;
      }
      respond_unit_result(slot, desktop_screen_fullscreen(*app.host, *saved, std::get<bool>(active)));
      return;
    }
    default:
      return;
  }
}

CommandFailure android_only() { return text_to_command_error(std::string(kAndroidOnly)); }

// The body of an Android-only command, on a worker thread. The JSON arguments are read in
// catalogue order and checked; their values are not used. The application handle is never
// refused and not needed here.
void run_android(Command command, CommandCall& call) {
  ReplySlot& slot = call.reply;
  switch (command) {
    case Command::android_voice: {
      auto active = take_bool_argument(call, "active");
      if (refused(slot, active)) return;
      respond_unit_result(slot, android_only());
      return;
    }
    case Command::android_set_output: {
      auto device = take_string_argument(call, "deviceId");
      if (refused(slot, device)) return;
      auto active = take_bool_argument(call, "active");
      if (refused(slot, active)) return;
      respond_unit_result(slot, android_only());
      return;
    }
    case Command::android_screen_start: {
      auto height = take_u32_argument(call, "height");
      if (refused(slot, height)) return;
      auto fps = take_u32_argument(call, "fps");
      if (refused(slot, fps)) return;
      respond_unit_result(slot, android_only());
      return;
    }
    case Command::android_audio_devices: {
      auto request = take_bool_argument(call, "requestPermission");
      if (refused(slot, request)) return;
      respond_unit_result(slot, android_only());
      return;
    }
    case Command::android_install_update: {
      auto filename = take_string_argument(call, "filename");
      if (refused(slot, filename)) return;
      respond_unit_result(slot, android_only());
      return;
    }
    case Command::android_prepare:
    case Command::android_screen_stop:
    case Command::android_open_settings:
      respond_unit_result(slot, Unit{});
      return;
    case Command::android_screen_fullscreen: {
      auto active = take_bool_argument(call, "active");
      if (refused(slot, active)) return;
      respond_unit_result(slot, Unit{});
      return;
    }
    default:
      return;
  }
}

void run_ring(CommandHost& host, platform::RingPlayer& player, CommandCall& call) {
  AppHandle app = get_app_handle_argument(host, call);
  auto active = take_bool_argument(call, "active");
  if (refused(call.reply, active)) return;
  respond_bool_result(call.reply, incoming_ring(*app.host, player, std::get<bool>(active)));
}

void run_token(Command command, platform::SecretStore& store, CommandCall& call) {
  ReplySlot& slot = call.reply;
  switch (command) {
    case Command::session_token_store: {
      auto token = take_string_argument(call, "token", /*secret=*/true);
      if (refused(slot, token)) return;
      respond_unit_result(slot, session_token_store(store, std::get<std::string>(token)));
      return;
    }
    case Command::session_token_read: {
      auto read = session_token_read(store);
      if (auto* failure = std::get_if<CommandFailure>(&read)) {
        respond_unit_result(slot, std::move(*failure));
      } else if (auto& token = std::get<std::optional<std::string>>(read)) {
        respond_text_result(slot, std::move(*token));
      } else {
        respond_unit_result(slot, Unit{});
      }
      return;
    }
    case Command::session_token_clear:
      respond_unit_result(slot, session_token_clear(store));
      return;
    default:
      return;
  }
}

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

Strand& token_strand() {
  static Strand* strand = new Strand(TaskRuntime::shared());
  return *strand;
}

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
  const Entry* entry = find_command(call.command);
  if (!entry) return false;
  if (entry->kind == Kind::sync) {
    answering(call, [&] { run_sync(host, entry->command, call); });
    return true;
  }
  // The ring and token tasks take their adapter here, on the main thread, with a hold that keeps
  // it until the task is done: the host releases its adapters when the main loop ends, and a
  // task may still be waiting in its queue then.
  const Command command = entry->command;
  if (command == Command::incoming_ring) {
    platform::RingPlayer& player = host.ring_player();
    ring_strand().post(Task([&host, &player, hold = player.hold(), call = std::move(call)]() mutable {
      answering(call, [&] { run_ring(host, player, call); });
    }));
  } else if (command == Command::session_token_store || command == Command::session_token_read ||
             command == Command::session_token_clear) {
    platform::SecretStore& store = host.secret_store();
    token_strand().post(Task([command, &store, hold = store.hold(), call = std::move(call)]() mutable {
      answering(call, [&] { run_token(command, store, call); });
    }));
  } else {
    TaskRuntime::shared().spawn(
        Task([command, call = std::move(call)]() mutable { answering(call, [&] { run_android(command, call); }); }));
  }
  return true;
}

}  // namespace quorvane::commands
