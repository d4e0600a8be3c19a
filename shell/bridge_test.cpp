#include "shell/bridge.h"

#include <gtest/gtest.h>

#include "shell/invoke_key.h"
#include "shell/page_script.h"
#include "shell/state_store.h"
#include "shell/wire_bytes.h"

namespace quorvane::shell {
namespace {

using nlohmann::json;

class Recorder : public Service {
 public:
  std::string_view group() const override { return "fs"; }
  void invoke(std::string_view command, BridgeCall call) override {
    seen.push_back(std::string(command));
    last_args = call.args;
    if (command == "throw") throw std::runtime_error("disk on fire");
    call.responder.resolve(call.args);
  }
  std::vector<std::string> seen;
  json last_args;
};

struct Fixture {
  std::string key = make_invoke_key();
  std::vector<std::string> native;
  std::vector<std::string> admitted;
  std::vector<Responder> held;  // control_input answers later
  std::shared_ptr<Recorder> fs = std::make_shared<Recorder>();
  Bridge bridge{key,
                [this](const std::string& command, const Caller&, const Origin& origin) -> std::optional<std::string> {
                  if (command == "plugin:fs|secret" || (!origin.local && command.rfind("plugin:", 0) != 0)) {
                    return "Command " + command + " not allowed by ACL";
                  }
                  admitted.push_back(command);
                  return std::nullopt;
                },
                [this](BridgeCall call) {
    native.push_back(call.command);
    if (call.command == "control_input") {
      held.push_back(call.responder);
      return true;
    }
    if (call.command != "platform_info") return false;
    call.responder.resolve("linux");
    return true;
                }};
  std::vector<json> replies;
  Caller page{"main", "main", "quorvane://localhost/index.html"};

  Fixture() { bridge.add_service(fs); }
  void send(const json& message, const Caller* caller = nullptr) {
    bridge.receive(message.dump(), caller ? *caller : page,
                   [this](std::string text) { replies.push_back(json::parse(text)); });
  }
  json call(const std::string& cmd, json args = json::object()) {
    replies.clear();
    send({{"id", 7}, {"cmd", cmd}, {"args", args}, {"key", key}});
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : replies.front();
  }
};

TEST(InvokeKey, IsLongRandomAndComparedWhole) {
  std::string a = make_invoke_key(), b = make_invoke_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(invoke_key_matches(a, a));
  EXPECT_FALSE(invoke_key_matches(a, b));
  EXPECT_FALSE(invoke_key_matches(a, a.substr(0, 63)));
  EXPECT_FALSE(invoke_key_matches("", ""));
}

TEST(Bridge, RoutesServiceAndNativeCalls) {
  Fixture f;
  json reply = f.call("plugin:fs|read_file|extra", {{"path", "x"}});
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["value"]["path"], "x");
  EXPECT_EQ(f.fs->seen, std::vector<std::string>{"read_file"});

  reply = f.call("platform_info");
  EXPECT_EQ(reply["value"], "linux");
}

TEST(Bridge, AnswersRefusalsAndUnknownNames) {
  struct Row {
    std::string cmd;
    std::string error;
  } rows[] = {
      {"plugin:fs|secret", "Command plugin:fs|secret not allowed by ACL"},
      {"no_such_command", "Command no_such_command not found"},
      {"plugin:menu|new", "Command plugin:menu|new not found"},
      {"plugin:fs|throw", "disk on fire"},
  };
  for (const auto& row : rows) {
    Fixture f;
    json reply = f.call(row.cmd);
    EXPECT_EQ(reply["ok"], false) << row.cmd;
    EXPECT_EQ(reply["value"], row.error) << row.cmd;
  }
}

TEST(Bridge, RefusedCallRunsNothing) {
  Fixture f;
  f.call("plugin:fs|secret");
  EXPECT_TRUE(f.fs->seen.empty());
}

TEST(Bridge, WrongKeyIsRejectedBeforeAdmission) {
  Fixture f;
  f.send({{"id", 1}, {"cmd", "platform_info"}, {"key", make_invoke_key()}});
  f.send({{"id", 2}, {"cmd", "platform_info"}});
  ASSERT_EQ(f.replies.size(), 2u);
  for (const auto& r : f.replies) EXPECT_EQ(r["value"], "Invalid invoke key");
  EXPECT_TRUE(f.admitted.empty());
  EXPECT_TRUE(f.native.empty());
}

TEST(Bridge, OriginComesFromThePageAddress) {
  Fixture f;
  Caller remote{"main", "main", "https://evil.example/quorvane://localhost"};
  f.send({{"id", 3}, {"cmd", "platform_info"}, {"key", f.key}}, &remote);
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(f.replies[0]["value"], "Command platform_info not allowed by ACL");
  EXPECT_TRUE(origin_of("quorvane://localhost/index.html").local);
  EXPECT_TRUE(origin_of("quorvane://localhost").local);
  EXPECT_FALSE(origin_of("quorvane://localhost.evil/").local);
  EXPECT_FALSE(origin_of("http://localhost/").local);
}

TEST(Bridge, MalformedMessagesAreDropped) {
  Fixture f;
  for (std::string text : {"not json", "[1]", R"({"cmd":"platform_info"})", R"({"id":"x"})"}) {
    f.bridge.receive(text, f.page, [&](std::string t) { f.replies.push_back(json::parse(t)); });
  }
  EXPECT_TRUE(f.replies.empty());
  f.send({{"id", 4}, {"cmd", 5}, {"key", f.key}});
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(f.replies[0]["ok"], false);
}

TEST(Bridge, AnswersExactlyOnceFromAnotherThread) {
  std::string key = make_invoke_key();
  Responder* kept = nullptr;
  std::optional<Responder> later;
  Bridge bridge(
      key, [](auto&, auto&, auto&) { return std::nullopt; },
      [&](BridgeCall call) {
    later = call.responder;
    return true;
      });
  std::atomic<int> replies = 0;
  bridge.receive(json{{"id", 1}, {"cmd", "incoming_ring"}, {"key", key}}.dump(),
                 Caller{"main", "main", "quorvane://localhost/"}, [&](std::string) { ++replies; });
  (void)kept;
  ASSERT_TRUE(later);
  std::thread a([&] { later->resolve(nullptr); });
  std::thread b([&] { later->reject("late"); });
  a.join();
  b.join();
  EXPECT_EQ(replies.load(), 1);
}

// Bytes cross as Base64 text in a marker object and reach services as binary values, and
// binary values in an answer leave the same way.
TEST(Bridge, BytesCrossAsBase64BothWays) {
  Fixture f;
  const json sent{{"data", {{"__bytes__", "AAH/gA=="}}}, {"list", {{{"__bytes__", ""}}}}, {"plain", {1, 2}}};
  json reply = f.call("plugin:fs|echo", sent);
  EXPECT_EQ(f.fs->last_args["data"], json::binary({0, 1, 255, 128}));
  EXPECT_EQ(f.fs->last_args["list"][0], json::binary({}));
  EXPECT_EQ(f.fs->last_args["plain"], (json{1, 2})) << "arrays of numbers stay as they are";
  EXPECT_EQ(reply["value"], sent);
  for (const char* bad : {"AAH", "A===", "AA*A", "AAAAA"}) {
    f.call("plugin:fs|echo", {{"data", {{"__bytes__", bad}}}});
    EXPECT_EQ(f.fs->last_args["data"], (json{{"__bytes__", bad}})) << bad << " is no Base64 and stays an object";
  }
}

// The page's typed arrays cross as Base64 runs beside the text, named by their place; the
// key, the admission and a run that is no Base64 are treated as in a whole text.
TEST(Bridge, BytesCrossAsRunsBesideTheText) {
  Fixture f;
  const std::u16string runs[] = {u"AAH/gA==", u"", u"AA*A", u"Zm9v"};
  const WireRuns views(std::begin(runs), std::end(runs));
  auto send = [&](const json& message) {
    f.replies.clear();
    f.bridge.receive(message.dump(), views, f.page, [&](std::string t) { f.replies.push_back(json::parse(t)); });
    EXPECT_EQ(f.replies.size(), 1u);
    return f.replies.empty() ? json() : f.replies.front();
  };
  const json args{{"data", {{"__bytes__", 0}}},
                  {"list", {{{"__bytes__", 1}}, {{"__bytes__", 3}}, {{"__bytes__", "Zm8="}}}},
                  {"bad", {{"__bytes__", 2}}},
                  {"missing", {{"__bytes__", 4}}},
                  {"negative", {{"__bytes__", -1}}},
                  {"twice", {{"__bytes__", 0}}},
                  {"text", "AAH/gA=="}};
  json reply = send({{"id", 3}, {"cmd", "plugin:fs|echo"}, {"args", args}, {"key", f.key}});
  EXPECT_TRUE(reply["ok"]);
  const json& seen = f.fs->last_args;
  EXPECT_EQ(seen["data"], json::binary({0, 1, 255, 128}));
  EXPECT_EQ(seen["twice"], json::binary({0, 1, 255, 128}));
  EXPECT_EQ(seen["list"], (json{json::binary({}), json::binary({'f', 'o', 'o'}), json::binary({'f', 'o'})}));
  EXPECT_EQ(seen["bad"], (json{{"__bytes__", 2}})) << "a run that is no Base64 leaves its marker";
  EXPECT_EQ(seen["missing"], (json{{"__bytes__", 4}})) << "a place past the runs leaves its marker";
  EXPECT_EQ(seen["negative"], (json{{"__bytes__", -1}}));
  EXPECT_EQ(seen["text"], "AAH/gA==") << "a text equal to a run stays text";

  EXPECT_EQ(send({{"id", 4}, {"cmd", "plugin:fs|echo"}, {"args", args}, {"key", "guessed"}})["value"],
            "Invalid invoke key");
  EXPECT_EQ(send({{"id", 5}, {"cmd", "plugin:fs|secret"}, {"args", args}, {"key", f.key}})["value"],
            "Command plugin:fs|secret not allowed by ACL");
  EXPECT_EQ(f.fs->seen, (std::vector<std::string>{"echo"}));
  f.call("plugin:fs|echo", {{"data", {{"__bytes__", 0}}}});
  EXPECT_EQ(f.fs->last_args["data"], (json{{"__bytes__", 0}})) << "without runs a place names nothing";
}

// Arguments as deep as a page script can write them: the text is built by hand, since every
// JSON writer (ours and the page's) would recurse once per level.
std::string nested_call(const std::string& key, std::size_t depth, bool objects) {
  std::string open, close;
  for (std::size_t i = 1; i < depth; ++i) {
    open += objects ? "{\"a\":" : "[";
    close += objects ? "}" : "]";
  }
  return R"({"id":9,"cmd":"plugin:fs|echo","key":")" + key + R"(","args":{"data":)" + open + R"({"__bytes__":0})" +
         close + "}}";
}

// A call nested past the limit is refused before anything walks it, through either form, and
// the bridge goes on answering; up to the limit a call passes and its bytes are decoded.
TEST(Bridge, DeeplyNestedArgumentsAreRefusedWithEitherForm) {
  Fixture f;
  const std::u16string run = u"Zm9v";
  const WireRuns runs{run};
  for (const bool with_runs : {false, true}) {
    auto send = [&](std::size_t depth, bool objects) {
      f.replies.clear();
      const std::string text = nested_call(f.key, depth, objects);
      auto sink = [&](std::string t) { f.replies.push_back(json::parse(t)); };
      if (with_runs) f.bridge.receive(text, runs, f.page, sink);
      else f.bridge.receive(text, f.page, sink);
      EXPECT_EQ(f.replies.size(), 1u);
      return f.replies.empty() ? json() : f.replies.front();
    };
    // The args object is one of the levels.
    json reply = send(kMaxArgsDepth - 1, false);
    EXPECT_TRUE(reply["ok"]) << reply;
    json inner = f.fs->last_args["data"];
    while (inner.is_array()) inner = json(inner[0]);
    const json expected = with_runs ? json::binary({'f', 'o', 'o'}) : json{{"__bytes__", 0}};
    EXPECT_EQ(inner, expected);
    const std::pair<std::size_t, bool> too_deep[] = {{kMaxArgsDepth, false},
                                                     {kMaxArgsDepth, true},
                                                     {100'000, false},
                                                     {100'000, true},
                                                     {1'000'000, false}};
    for (const auto& [depth, objects] : too_deep) {
      reply = send(depth, objects);
      EXPECT_FALSE(reply["ok"]) << depth;
      EXPECT_EQ(reply["value"], "invalid call: the arguments nest deeper than 64 levels") << depth;
    }
    EXPECT_EQ(f.call("platform_info")["value"], "linux") << "still answering";
  }
  EXPECT_EQ(f.fs->seen, (std::vector<std::string>{"echo", "echo"}));
}

// A page's documents over an in-memory transport that delivers as the host's does: a message
// sent under an earlier generation is not delivered, and the page's script takes only what
// names its own document.
struct PageOfDocuments {
  explicit PageOfDocuments(Fixture& fixture) : f(fixture) {}
  Fixture& f;
  int begun = 0;
  PageDocuments documents{[this] { ++begun; }};
  Caller page = [this] {
    Caller c = f.page;
    c.documents = &documents;
    return c;
  }();
  std::vector<json> delivered;

  void announce(const std::string& token, const std::string& key) {
    f.bridge.receive(json{{"document", token}, {"key", key}}.dump(), page, [](std::string) {});
  }
  // A call; `bytes`, a call with one run of bytes beside its text (the page's typed arrays).
  void call(const std::string& token, int id, const std::string& cmd, bool bytes = false) {
    const std::uint64_t sent_for = documents.generation();
    static const std::u16string run = u"Zm9v";
    const WireRuns runs = bytes ? WireRuns{run} : WireRuns{};
    json args = bytes ? json{{"data", {{"__bytes__", 0}}}} : json::object();
    f.bridge.receive(json{{"id", id}, {"cmd", cmd}, {"args", args}, {"key", f.key}, {"document", token}}.dump(), runs,
                     page, [this, sent_for](std::string text) {
                       if (documents.generation() == sent_for) delivered.push_back(json::parse(text));
                     });
  }
  // What the document `token` took of what was delivered: the ids answered, a refusal as minus.
  std::vector<int> taken_by(const std::string& token) const {
    std::vector<int> ids;
    for (const auto& reply : delivered) {
      if (reply["document"] == token) ids.push_back(reply["ok"] == true ? int(reply["id"]) : -int(reply["id"]));
    }
    return ids;
  }
};

// Only the latest announced document is served; a call of any other is answered with a refusal
// that names it, and runs nothing.
TEST(Bridge, OnlyThePagesLatestDocumentIsServed) {
  Fixture f;
  PageOfDocuments p(f);
  p.call("first", 1, "plugin:fs|read_file");
  EXPECT_EQ(p.taken_by("first"), std::vector<int>{-1}) << "nothing is served before a document announced itself";
  EXPECT_EQ(p.delivered.back()["value"], std::string(kNotTheDocument));
  p.announce("first", f.key);
  EXPECT_EQ(p.begun, 1);
  p.call("first", 2, "plugin:fs|read_file");
  p.call("forged", 3, "plugin:fs|read_file");
  EXPECT_EQ(p.taken_by("first"), (std::vector<int>{-1, 2}));
  EXPECT_EQ(p.taken_by("forged"), std::vector<int>{-3});
  p.announce("second", "guessed");
  EXPECT_EQ(p.begun, 1) << "an announcement without the key counts for nothing";

  // A reload: the first document is served until the next one announces itself.
  p.documents.load_started();
  p.call("first", 4, "plugin:fs|read_file");
  p.announce("second", f.key);
  EXPECT_EQ(p.begun, 2);
  p.call("second", 1, "plugin:fs|read_file");
  p.call("first", 5, "plugin:fs|read_file");  // still on its way from the gone document
  p.documents.load_ended(true);
  EXPECT_EQ(p.begun, 2) << "it had announced itself";
  EXPECT_EQ(p.taken_by("first"), (std::vector<int>{-1, 2, 4, -5}));
  EXPECT_EQ(p.taken_by("second"), std::vector<int>{1});

  // A new document loaded before it announced itself: the earlier one is gone all the same.
  p.documents.load_started();
  p.documents.load_ended(true);
  EXPECT_EQ(p.begun, 3);
  p.call("second", 2, "plugin:fs|read_file");
  EXPECT_EQ(p.taken_by("second"), (std::vector<int>{1, -2}));
  p.announce("third", f.key);
  p.call("third", 1, "plugin:fs|read_file");
  EXPECT_EQ(p.taken_by("third"), std::vector<int>{1});
  EXPECT_EQ(f.fs->seen.size(), 4u);
}

// Calls across loads: those on their way when a load starts, made during it and answered after
// it are all answered to the document that made them while it holds the page; once a new one
// has announced itself, nothing meant for the old one reaches it.
TEST(Bridge, EveryCallIsAnsweredAcrossALoad) {
  Fixture f;
  PageOfDocuments p(f);
  p.announce("first", f.key);
  // A navigation the host refuses: the document stays and holds what it held.
  p.call("first", 1, "control_input");
  p.documents.load_started();
  p.call("first", 2, "platform_info");
  p.call("first", 3, "control_input");
  p.call("first", 7, "plugin:fs|echo", true);
  p.documents.load_ended(false);
  p.call("first", 4, "platform_info");
  for (const auto& held : f.held) held.resolve(nullptr);
  f.held.clear();
  EXPECT_EQ(p.taken_by("first"), (std::vector<int>{2, 7, 4, 1, 3}));
  EXPECT_EQ(f.fs->last_args["data"], json::binary({'f', 'o', 'o'})) << "a call with bytes is served as any other";
  p.announce("first", f.key);
  EXPECT_EQ(p.begun, 1) << "the same document again is no new one";

  // A reload: answered while the old document still holds the page, the answer is delivered (and
  // taken by whichever document is there); after the new one has announced itself it is not.
  p.delivered.clear();
  p.call("first", 5, "control_input");
  p.call("first", 6, "control_input");
  p.documents.load_started();
  f.held[0].resolve(nullptr);
  p.announce("second", f.key);
  f.held[1].resolve(nullptr);
  p.call("second", 5, "platform_info");
  p.call("first", 8, "plugin:fs|echo", true);  // sent by the gone document as the new one came
  p.documents.load_ended(true);
  EXPECT_EQ(p.taken_by("first"), (std::vector<int>{5, -8}));
  EXPECT_EQ(p.taken_by("second"), std::vector<int>{5});
}

TEST(WireBytes, Base64OfEveryLength) {
  const std::pair<std::string, std::string> rows[] = {{"", ""},
                                                      {"f", "Zg=="},
                                                      {"fo", "Zm8="},
                                                      {"foo", "Zm9v"},
                                                      {"foob", "Zm9vYg=="},
                                                      {"fooba", "Zm9vYmE="},
                                                      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : rows) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64_encode(bytes), coded);
    EXPECT_EQ(base64_decode(coded), std::optional<std::vector<std::uint8_t>>(bytes)) << coded;
    const std::u16string wide(coded.begin(), coded.end());
    EXPECT_EQ(base64_decode(wide), std::optional<std::vector<std::uint8_t>>(bytes)) << coded << " as UTF-16";
  }
  for (const std::u16string bad :
       {u"AAH", u"A===", u"AA*A", u"AAAAA", u"====", u"AA=A", u"AA\u0141A", u"AA\u0141\u0141"}) {
    EXPECT_EQ(base64_decode(bad), std::nullopt) << "no Base64";
  }
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), std::optional<std::vector<std::uint8_t>>(all));
}

TEST(StateStore, KeepsOneValuePerType) {
  StateStore store;
  EXPECT_EQ(store.try_get<int>(), nullptr);
  EXPECT_TRUE(store.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(store.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*store.try_get<int>(), 1);
}

TEST(PageScript, CarriesTheKeyAsAStringLiteral) {
  std::string script = page_bridge_script("abc\"def");
  EXPECT_NE(script.find(R"(const KEY = "abc\"def";)"), std::string::npos);
  EXPECT_NE(script.find("quorvaneHost"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::shell
