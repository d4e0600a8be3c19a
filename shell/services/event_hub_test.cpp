/*
 * The page is played by two lambdas: a sink that appends every message to a vector, and a
 * Responder that stores the answer to a command. Commands enter through invoke with the same
 * arguments a page would pass, and the vector then shows what was delivered. Results are read
 * right after each call, so the tests hold only while answers and deliveries happen before invoke
 * or emit returns.
 */
#include "shell/services/event_hub.h"

#include <gtest/gtest.h>

namespace quorvane::shell::services {
namespace {

using nlohmann::json;

TEST(EventHub, DeliversToListenersAndForgetsReloadedPages) {
  EventHub hub;
  std::vector<json> got;
  hub.attach("main", [&](const json& m) { got.push_back(m); });
  std::optional<json> id;
  hub.invoke("listen", BridgeCall{"plugin:event|listen",
                                  {{"event", "window-hidden"}, {"handler", 9}},
                                  "main",
                                  "",
                                  Responder([&](bool ok, json v) {
                                    ASSERT_TRUE(ok);
                                    id = v;
                                  })});
  ASSERT_TRUE(id);
  EXPECT_FALSE(hub.emit("window-hidden", nullptr));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["handler"], 9);
  EXPECT_EQ(got[0]["event"], "window-hidden");
  EXPECT_TRUE(got[0]["payload"].is_null());

  hub.emit("other", 1);
  EXPECT_EQ(got.size(), 1u);
  // emit returns an optional error, so true means the name was refused, here for its space and
  // '!'.
  EXPECT_TRUE(hub.emit("bad name!", nullptr));

  hub.forget("main");
  hub.emit("window-hidden", nullptr);
  EXPECT_EQ(got.size(), 1u);
}

TEST(EventHub, UnlistenAndEmitTo) {
  EventHub hub;
  std::vector<json> got;
  hub.attach("main", [&](const json& m) { got.push_back(m); });
  json id;
  auto call = [&](const char* cmd, json args) {
    std::optional<std::pair<bool, json>> answer;
    hub.invoke(cmd, BridgeCall{cmd, args, "main", "", Responder([&](bool ok, json v) { answer.emplace(ok, v); })});
    EXPECT_TRUE(answer);
    return answer ? *answer : std::pair<bool, json>{};
  };
  id = call("listen", {{"event", "ping"}, {"handler", 1}}).second;
  // A target without listeners is no error: the call succeeds and nothing is delivered.
  EXPECT_TRUE(call("emit_to", {{"event", "ping"}, {"target", "other"}, {"payload", 1}}).first);
  EXPECT_TRUE(got.empty());
  // The target may also be an object, whose label picks the web view.
  call("emit_to", {{"event", "ping"}, {"target", {{"kind", "Webview"}, {"label", "main"}}}, {"payload", 2}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["payload"], 2);
  call("unlisten", {{"event", "ping"}, {"eventId", id}});
  call("emit", {{"event", "ping"}});
  EXPECT_EQ(got.size(), 1u);
  EXPECT_FALSE(call("listen", {{"event", "a b"}, {"handler", 1}}).first);
  EXPECT_FALSE(call("listen", {{"handler", 1}}).first);
}

}  // namespace
}  // namespace quorvane::shell::services
