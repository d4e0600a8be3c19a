/*
 * Replaces the application around the commands in tests and carries a call through the real
 * dispatcher to the answer the page would get. A test sets the host's public fields, makes a call
 * and then inspects the same fields. The error texts double as switches: an empty one means
 * success, a filled one makes that operation fail with it.
 */
#pragma once
// A command host for tests: real state values, a hand-set monotonic clock, a scripted main
// window and the platform test doubles.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_host.h"
#include "commands/dispatcher.h"
#include "platform/memory_secret_store.h"
#include "platform/recording_input_injector.h"
#include "platform/recording_ring_player.h"

namespace quorvane::commands::testing {

// Calls are logged before the failure check, so `calls` shows what was attempted while
// `fullscreen` changes only on success.
class FakeWindow : public MainWindow {
 public:
  platform::Result<bool> is_fullscreen() override {
    calls.push_back("is_fullscreen");
    if (!fail_query.empty()) return platform::Result<bool>::failure(fail_query);
    return platform::Result<bool>::success(fullscreen);
  }
  platform::Status set_fullscreen(bool value) override {
    calls.push_back(value ? "set true" : "set false");
    if (!fail_set.empty()) return platform::Status::failure(fail_set);
    fullscreen = value;
    return platform::Status::success();
  }
  bool fullscreen = false;
  std::string fail_query, fail_set;
  std::vector<std::string> calls;
};

class FakeCommandHost : public CommandHost {
 public:
  // With has_state false both state getters return null, as on a host where the states were never
  // registered.
  ControlState* control_state() override { return has_state ? &control : nullptr; }
  ViewerFullscreen* viewer_fullscreen() override { return has_state ? &viewer : nullptr; }
  // A test resets `window` to act out a host without a main window.
  std::shared_ptr<MainWindow> find_main_window() override { return window; }
  platform::Result<std::filesystem::path> app_cache_dir() override {
    if (!cache_dir_error.empty()) return platform::Result<std::filesystem::path>::failure(cache_dir_error);
    return platform::Result<std::filesystem::path>::success(cache_dir);
  }
  MonotonicInstant monotonic_now() override { return now; }
  platform::InputInjectorFactory& input_injectors() override { return injectors; }
  platform::RingPlayer& ring_player() override { return ring; }
  platform::SecretStore& secret_store() override { return secrets; }

  void advance(std::chrono::duration<double> by) {
    // A duration in double does not convert to the clock's whole ticks by itself; the cast drops
    // what is left below one tick.
    now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
  }

  bool has_state = true;
  ControlState control;
  ViewerFullscreen viewer;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::filesystem::path cache_dir;
  std::string cache_dir_error;
  // Stands still between calls; only advance() or a direct assignment moves it.
  MonotonicInstant now = MonotonicInstant(std::chrono::hours(1000));
  platform::RecordingInjectorFactory injectors;
  platform::RecordingRingPlayer ring;
  platform::MemorySecretStore secrets;
};

// What the page received for one call.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
  // Compares the flag as well as the value, so a rejection never equals a resolved answer with the
  // same text.
  bool operator==(const PageAnswer&) const = default;
};

inline PageAnswer resolved(nlohmann::json v) { return PageAnswer{true, std::move(v)}; }
inline PageAnswer rejected(std::string text) { return PageAnswer{false, nlohmann::json(std::move(text))}; }

// One call through the dispatcher, waiting for its answer (sync or from a task). nullopt when
// the dispatcher refused the name.
inline std::optional<PageAnswer> call_command(CommandHost& host, std::string name, Payload payload) {
  // Shared with the responder, which may be called on a worker thread. A promise takes one value,
  // so a second answer to the same call would throw.
  auto promise = std::make_shared<std::promise<PageAnswer>>();
  shell::Responder responder([promise](bool ok, nlohmann::json value) {
    promise->set_value(PageAnswer{ok, std::move(value)});
  });
  CommandCall call{std::move(name), std::move(payload), "main", ReplySlot(responder)};
  auto answer = promise->get_future();
  // A refused name is never answered, so waiting on the future would block forever.
  if (!command_dispatcher(host, std::move(call))) return std::nullopt;
  return answer.get();
}

inline std::optional<PageAnswer> call_command(CommandHost& host, std::string name, const char* json_args) {
  // Malformed JSON throws here, before anything is dispatched.
  return call_command(host, std::move(name), Payload(nlohmann::json::parse(json_args)));
}

}  // namespace quorvane::commands::testing
