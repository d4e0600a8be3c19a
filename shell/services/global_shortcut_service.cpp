/*
 * Registers key combinations for the page and reports their presses to the channel given with
 * them. invoke parses all names first, then records each one in registrations_ and asks keys_ for
 * the grab; pressed finds the record by id and sends the message. mutex_ guards registrations_,
 * which the thread of the grabs reads as well, and it is released before a grab, an ungrab or a
 * send.
 */
#include "shell/services/global_shortcut_service.h"

#include <optional>
#include <vector>

#include "shell/services/args.h"
#include "shell/services/refusal.h"

namespace quorvane::shell::services {

namespace {

// The part of `text` between its last pair of double quotes, if it has one.
std::optional<std::string> quoted(const std::string& text) {
  // Searches from the end, so for `Unsupported key "Foo"` it gives Foo. A quote at position 0 is
  // ruled out first, because end - 1 would wrap round and find the same quote again.
  const auto end = text.rfind('"');
  if (end == std::string::npos || end == 0) return std::nullopt;
  const auto start = text.rfind('"', end - 1);
  if (start == std::string::npos) return std::nullopt;
  return text.substr(start + 1, end - start - 1);
}

}  // namespace

// Picks the page's text by the English wording of the reason, so these strings must match what the
// platform code and invoke produce. A reason that matches none, or lacks the quoted key, falls
// through to the general text at the end.
std::string shortcut_refusal_text(const std::string& shortcut, const std::string& reason) {
  const auto starts = [&](std::string_view lead) { return reason.rfind(lead, 0) == 0; };
  if (reason == "The key combination is taken by another program") return "другая программа уже заняла " + shortcut;
  if (reason == "The key combination is already registered" ||
      reason == "Shortcut " + shortcut + " is already registered") {
    return "сочетание " + shortcut + " уже назначено";
  }
  if (auto key = quoted(reason)) {
    if (starts("Unsupported key ")) return "клавиша «" + *key + "» не поддерживается";
    if (starts("No key on this keyboard produces ")) return "на клавиатуре нет клавиши «" + *key + "»";
  }
  if (starts("Couldn't parse shortcut ")) return "сочетание «" + shortcut + "» записано неверно";
  if (starts("Global shortcuts need an X display")) return "глобальные сочетания работают только в сеансе X11";
  if (starts("Global shortcuts need the X server's input extension")) {
    return "X-серверу не хватает расширения XInput 2.1 для глобальных сочетаний";
  }
  return "не удалось назначить " + shortcut;
}

namespace {

// Answers the page in its language and writes the English to the log.
void refuse(const Responder& responder, const std::string& shortcut, const std::string& reason) {
  log_refusal("global shortcut", "Failed to register shortcut " + shortcut + ": " + reason);
  responder.reject(shortcut_refusal_text(shortcut, reason));
}

}  // namespace

GlobalShortcutService::GlobalShortcutService(KeysFactory factory, std::shared_ptr<PageChannel> channel)
    : factory_(std::move(factory)), channel_(std::move(channel)) {}

// The grabs go first: their thread must not report into a half-destroyed service.
GlobalShortcutService::~GlobalShortcutService() { keys_.reset(); }

// Answers 0 for "not registered", so 0 must never be a real id. Callers hold mutex_.
std::int64_t GlobalShortcutService::find(const platform::Accelerator& accelerator) const {
  for (const auto& [id, r] : registrations_) {
    if (r.accelerator == accelerator) return id;
  }
  return 0;
}

void GlobalShortcutService::pressed(std::int64_t id, platform::KeyState state) {
  nlohmann::json message;
  ChannelRef channel;
  {
    // Copies what the message needs and sends after unlocking. A press that arrives after its
    // registration was erased finds nothing and is dropped.
    std::lock_guard lock(mutex_);
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return;
    channel = it->second.channel;
    message = {{"shortcut", it->second.text},
               {"id", id},
               {"state", state == platform::KeyState::Pressed ? "Pressed" : "Released"}};
  }
  channel_->send(channel, message);
}

void GlobalShortcutService::page_gone(const std::string& webview) {
  // Ids are collected under the lock and released after it, since pressed takes the same lock on
  // the other thread.
  std::vector<std::int64_t> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = registrations_.begin(); it != registrations_.end();) {
      if (it->second.channel.webview != webview) {
        ++it;
        continue;
      }
      gone.push_back(it->first);
      it = registrations_.erase(it);
    }
  }
  if (keys_) {
    for (auto id : gone) keys_->ungrab(id);
  }
}

void GlobalShortcutService::invoke(std::string_view command, BridgeCall call) {
  try {
    Args args(command, call.args);
    if (command != "register" && command != "unregister") {
      return call.responder.reject("Command plugin:global-shortcut|" + std::string(command) + " not found");
    }
    const std::vector<std::string> texts = args.texts("shortcuts");
    // Parsing everything before any change means that one malformed name leaves the registrations
    // as they were.
    std::vector<platform::Accelerator> parsed;
    for (const auto& text : texts) {
      auto acc = platform::parse_accelerator(text);
      if (!acc.ok()) return refuse(call.responder, text, acc.error());
      parsed.push_back(acc.value());
    }

    if (command == "unregister") {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        std::int64_t id;
        {
          std::lock_guard lock(mutex_);
          // Compares parsed combinations and not text, so another spelling of the same keys also
          // finds the registration.
          id = find(parsed[i]);
          if (id == 0) return call.responder.reject("Shortcut " + texts[i] + " is not registered");
          registrations_.erase(id);
        }
        if (keys_) keys_->ungrab(id);
      }
      return call.responder.resolve(nullptr);
    }

    auto channel = channel_argument(call, "handler");
    if (!channel) args.fail("handler", "a channel");
    // The grabs are set up with the first registration. If the factory fails, keys_ stays empty
    // and the next register tries again.
    if (!keys_) {
      auto keys = factory_([this](std::int64_t id, platform::KeyState state) { pressed(id, state); });
      if (!keys.ok()) return refuse(call.responder, texts.front(), keys.error());
      keys_ = std::move(keys.value());
    }
    std::vector<std::int64_t> added;
    // Undoes this call only; registrations from earlier calls stay.
    auto roll_back = [&] {
      for (auto id : added) {
        keys_->ungrab(id);
        std::lock_guard lock(mutex_);
        registrations_.erase(id);
      }
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::int64_t id = 0;
      {
        std::lock_guard lock(mutex_);
        if (find(parsed[i]) == 0) {
          // The record is made before the grab, so a press that comes at once finds it. Numbers
          // only go up, so a late report for an old id cannot reach a newer registration.
          id = next_id_++;
          registrations_[id] = Registration{texts[i], parsed[i], *channel};
        }
      }
      if (id == 0) {
        roll_back();
        return refuse(call.responder, texts[i], "Shortcut " + texts[i] + " is already registered");
      }
      // Noted before the grab, so a failed one is undone too. If A got id 5 and the grab of B with
      // id 6 fails, both records go and the page is left with neither.
      added.push_back(id);
      auto status = keys_->grab(id, parsed[i]);
      if (!status.ok()) {
        roll_back();
        return refuse(call.responder, texts[i], status.error());
      }
    }
    call.responder.resolve(nullptr);
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
