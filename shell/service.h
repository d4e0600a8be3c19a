#pragma once
// What the page bridge hands to a shell service or to the native command dispatcher: one call
// with its JSON arguments, and a responder that answers it exactly once from any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvane::shell {

// Answers a call exactly once; later answers are ignored. Safe to move between threads.
class Responder {
 public:
  using Sink = std::function<void(bool ok, nlohmann::json value)>;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(nlohmann::json value) const { answer(true, std::move(value)); }
  // The error text becomes the page's rejection value.
  void reject(std::string error) const { answer(false, nlohmann::json(std::move(error))); }
  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };
  void answer(bool ok, nlohmann::json value) const {
    if (state_->done.exchange(true)) return;
    state_->sink(ok, std::move(value));
  }
  std::shared_ptr<State> state_;
};

// One admitted call from the page. `command` is the full name ("plugin:fs|read_file" for a
// shell service, "control_grant" for a native command); `label` is the calling window's label.
struct BridgeCall {
  std::string command;
  nlohmann::json args;
  std::string label;
  std::string origin;
  Responder responder;
};

// A shell service reachable from the page as "plugin:" + group() + "|" + command.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view group() const = 0;
  // `command` is the part after "|". Called on the main thread; may answer later.
  virtual void invoke(std::string_view command, BridgeCall call) = 0;
};

}  // namespace quorvane::shell
