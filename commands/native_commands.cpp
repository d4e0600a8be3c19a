/*
 * Adapts the native commands to one calling pattern: a handler takes its arguments out of the
 * call, runs the command function and answers through the call's reply slot. A refused argument
 * ends the handler after its refusal has been delivered, so a call gets one answer on either path.
 * The table near the end pairs the names with the handlers, and the wrapper type around a handler
 * decides the thread or strand it runs on and what the dispatcher passes to it.
 */
#include "commands/native_commands.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "commands/answers.h"
#include "commands/arguments.h"
#include "commands/control_commands.h"
#include "commands/platform_commands.h"
#include "commands/token_commands.h"
#include "commands/window_ring_commands.h"

namespace quorvane::commands {

namespace {

// Answers the first argument failure and reports whether one was met. Arguments are read in
// catalogue order, so the first refusal names the first bad key.
template <typename T>
bool refused(ReplySlot& slot, CommandResult<T>& argument) {
  // get_if gives null when the argument holds its value, which then stays in place for the
  // handler's std::get.
  if (auto* failure = std::get_if<CommandFailure>(&argument)) {
    // The failure's content is moved out here, so after a true result the handler must return
    // without touching the argument.
    deliver_command_reply(slot, CommandReply{false, std::move(failure->value)});
    return true;
  }
  return false;
}

// The state is looked up before the session is read, so a missing state is reported even when the
// session is bad too.
void control_grant_call(CommandHost& host, CommandCall& call) {
  auto state = get_managed_state(host, call);
  if (refused(call.reply, state)) return;
  auto session = take_string_argument(call, "session");
  if (refused(call.reply, session)) return;
  // Both std::get calls rely on the refused() checks above; on a failure they would throw instead
  // of answering.
  respond_unit_result(call.reply, control_grant(*std::get<ControlState*>(state), host, std::get<std::string>(session)));
}

// The grant is checked when the event's turn comes, so inputs still waiting when the grant ends
// are dropped.
void control_input_call(CommandHost& host, platform::InputInjectorFactory& injectors, CommandCall& call) {
  auto state = get_managed_state(host, call);
  if (refused(call.reply, state)) return;
  auto session = take_string_argument(call, "session");
  if (refused(call.reply, session)) return;
  // Read after the session: with both arguments bad, the refusal names `session`.
  auto event = take_input_event_argument(call, "event");
  if (refused(call.reply, event)) return;
  respond_unit_result(call.reply, control_input(*std::get<ControlState*>(state), host, injectors,
                                                std::get<std::string>(session), std::get<InputEvent>(event)));
}

void control_revoke_call(CommandHost& host, CommandCall& call) {
  auto state = get_managed_state(host, call);
  if (refused(call.reply, state)) return;
  // No session is read from the call, so the revoke depends on the state alone.
  respond_unit_result(call.reply, control_revoke(*std::get<ControlState*>(state)));
}

void platform_info_call(CommandHost&, CommandCall& call) { respond_text_result(call.reply, platform_info()); }

void supports_in_app_update_call(CommandHost&, CommandCall& call) {
  respond_bool_result(call.reply, supports_in_app_update());
}

void desktop_screen_fullscreen_call(CommandHost& host, CommandCall& call) {
  AppHandle app = get_app_handle_argument(host, call);
  auto active = take_bool_argument(call, "active");
  if (refused(call.reply, active)) return;
  // Null means this state was never registered. The call is then rejected with a text built from
  // the state's and the command's names, before the window is touched.
  ViewerFullscreen* saved = app.host->viewer_fullscreen();
  if (!saved) {
    respond_unit_result(call.reply, unregistered_state_error("ViewerFullscreen", call.command));
    return;
  }
  respond_unit_result(call.reply, desktop_screen_fullscreen(*app.host, *saved, std::get<bool>(active)));
}

void incoming_ring_call(CommandHost& host, platform::RingPlayer& player, CommandCall& call) {
  AppHandle app = get_app_handle_argument(host, call);
  auto active = take_bool_argument(call, "active");
  if (refused(call.reply, active)) return;
  // A false result is still a successful answer; only a failure, such as an unwritable file,
  // rejects the call.
  respond_bool_result(call.reply, incoming_ring(*app.host, player, std::get<bool>(active)));
}

void session_token_store_call(platform::SecretStore& store, Asked asked, CommandCall& call) {
  // The secret flag keeps the sent value out of the refusal: for the number 987654321 the text
  // says just "integer".
  auto token = take_string_argument(call, "token", /*secret=*/true);
  if (refused(call.reply, token)) return;
  respond_unit_result(call.reply, session_token_store(store, std::get<std::string>(token), asked));
}

// Three outcomes: a store failure rejects the call, a stored token resolves as text, and no token
// resolves as null.
void session_token_read_call(platform::SecretStore& store, Asked asked, CommandCall& call) {
  auto read = session_token_read(store, asked);
  if (auto* failure = std::get_if<CommandFailure>(&read)) {
    respond_unit_result(call.reply, std::move(*failure));
  } else if (auto& token = std::get<std::optional<std::string>>(read)) {
    respond_text_result(call.reply, std::move(*token));
  } else {
    // Null rather than an empty text, so the page can tell that nothing is stored.
    respond_unit_result(call.reply, Unit{});
  }
}

void session_token_clear_call(platform::SecretStore& store, Asked asked, CommandCall& call) {
  respond_unit_result(call.reply, session_token_clear(store, asked));
}

// The Android-only commands read their JSON arguments in catalogue order and check them; their
// values are not used. The application handle is never refused and not needed here.
CommandFailure android_only() { return text_to_command_error(std::string(kAndroidOnly)); }

void android_voice_call(CommandCall& call) {
  auto active = take_bool_argument(call, "active");
  // Arguments are checked even though the command cannot work here: a bad `active` gets its own
  // refusal, a good one gets the Android-only text.
  if (refused(call.reply, active)) return;
  respond_unit_result(call.reply, android_only());
}

void android_set_output_call(CommandCall& call) {
  // With both arguments bad, the refusal names `deviceId`, because `active` is not read until this
  // one has passed.
  auto device = take_string_argument(call, "deviceId");
  if (refused(call.reply, device)) return;
  auto active = take_bool_argument(call, "active");
  if (refused(call.reply, active)) return;
  respond_unit_result(call.reply, android_only());
}

void android_screen_start_call(CommandCall& call) {
  auto height = take_u32_argument(call, "height");
  if (refused(call.reply, height)) return;
  auto fps = take_u32_argument(call, "fps");
  if (refused(call.reply, fps)) return;
  respond_unit_result(call.reply, android_only());
}

void android_audio_devices_call(CommandCall& call) {
  auto request = take_bool_argument(call, "requestPermission");
  if (refused(call.reply, request)) return;
  respond_unit_result(call.reply, android_only());
}

void android_install_update_call(CommandCall& call) {
  auto filename = take_string_argument(call, "filename");
  if (refused(call.reply, filename)) return;
  respond_unit_result(call.reply, android_only());
}

void android_screen_fullscreen_call(CommandCall& call) {
  auto active = take_bool_argument(call, "active");
  if (refused(call.reply, active)) return;
  // Unlike the handlers above, this one succeeds with null once `active` is valid, so the page can
  // send it on a desktop without a rejection.
  respond_unit_result(call.reply, Unit{});
}

// android_prepare, android_screen_stop and android_open_settings.
void answer_null(CommandCall& call) { respond_unit_result(call.reply, Unit{}); }

// Names must be unique, since the lookup returns the first match. They run from 13 letters
// (control_grant) to 25 (android_screen_fullscreen), so a name of 12 or 26 is refused without a
// comparison. A new entry also changes the count that the tests expect.
constexpr std::array kCommands{
    NativeCommand{"control_grant", OnMainThread{control_grant_call}},
    NativeCommand{"control_input", WithInjectors{control_input_call}},
    NativeCommand{"platform_info", OnMainThread{platform_info_call}},
    NativeCommand{"android_voice", OnWorker{android_voice_call}},
    NativeCommand{"incoming_ring", WithRing{incoming_ring_call}},
    NativeCommand{"control_revoke", OnMainThread{control_revoke_call}},
    NativeCommand{"android_prepare", OnWorker{answer_null}},
    NativeCommand{"android_set_output", OnWorker{android_set_output_call}},
    NativeCommand{"android_screen_stop", OnWorker{answer_null}},
    NativeCommand{"android_screen_start", OnWorker{android_screen_start_call}},
    NativeCommand{"android_audio_devices", OnWorker{android_audio_devices_call}},
    NativeCommand{"android_open_settings", OnWorker{answer_null}},
    NativeCommand{"supports_in_app_update", OnMainThread{supports_in_app_update_call}},
    NativeCommand{"android_install_update", OnWorker{android_install_update_call}},
    NativeCommand{"android_screen_fullscreen", OnWorker{android_screen_fullscreen_call}},
    NativeCommand{"desktop_screen_fullscreen", OnMainThread{desktop_screen_fullscreen_call}},
    NativeCommand{"session_token_store", WithSecrets{session_token_store_call}},
    NativeCommand{"session_token_read", WithSecrets{session_token_read_call}},
    NativeCommand{"session_token_clear", WithSecrets{session_token_clear_call}},
};

// Holds a view of kCommands, not a copy. Both have static storage, so entry pointers returned by
// find() stay valid while the program runs.
constexpr NameTable<NativeCommand> kTable{kCommands};

}  // namespace

const NameTable<NativeCommand>& native_commands() { return kTable; }

// The call is const here, so the event is still there when control_input_call reads it again.
std::optional<char32_t> typed_ahead(const CommandCall& call) {
  auto event = take_input_event_argument(call, "event");
  const auto* read = std::get_if<InputEvent>(&event);
  // An unreadable event gives nullopt and no answer; the handler reports the refusal when its turn
  // comes.
  return read ? typed_character(*read) : std::nullopt;
}

}  // namespace quorvane::commands
