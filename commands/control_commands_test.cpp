/*
 * Sends the grant, input and revoke commands by name to a fake host and compares each whole
 * answer, then checks what reached the injector. Tests about injection take a grant first, since
 * input without a live one is refused before an injector is made. Time moves only through the fake
 * host's clock, so the grant's lifetime is tested without waiting. The typing test instead uses a
 * gate that holds a worker thread inside an injector while the main thread goes on. Two
 * parameterised suites list events with the exact injector log or the error text they must give.
 */
#include "commands/control_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/testing/fake_command_host.h"

namespace quorvane::commands {
namespace {

using testing::call_command;
using testing::FakeCommandHost;
using testing::rejected;
using testing::resolved;

// Written out instead of using kControlNotAllowed, so that a change to the text the page receives
// makes these tests fail.
const std::string kNotAllowed = "Управление не разрешено или срок истёк";
const std::string kBadSession = "Неверный идентификатор разрешения";
// 36 characters, inside the 24 to 96 allowed. The lower-case letters matter to the test that sends
// the same session in upper case.
const std::string kSessionA = "3f2a6c1e-9b7d-4e21-8c55-0a1b2c3d4e5f";
// kSessionA pushed right by one with a 'B' in front and its last character dropped: the same
// length and also valid, yet a different session.
const std::string kSessionB = "B3f2a6c1e-9b7d-4e21-8c55-0a1b2c3d4e5";

// A braced pair that starts with a string becomes an object entry in nlohmann::json, so this
// yields {"session": "..."} and not an array.
nlohmann::json grant_args(const std::string& session) { return {{"session", session}}; }

// Takes the event as JSON text so a case can use either form the command reads, an object with
// "kind" or an array led by the kind. Malformed text throws in parse and fails the test before any
// command is sent.
nlohmann::json input_args(const std::string& session, const char* event) {
  return {{"session", session}, {"event", nlohmann::json::parse(event)}};
}

// Brings the state's lock into its poisoned condition: the guard is destroyed while an exception
// unwinds through this scope. The exception is caught here so the calling test can go on and look
// at the effect.
void poison(ControlState& state) {
  try {
    // The guard has to be alive at the throw; released before it, the lock would see a normal
    // unlock and stay usable.
    auto guard = state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

// One session and whether the grant takes it. The flag decides both the expected answer and which
// session must be able to send input afterwards.
struct SessionCase {
  const char* name;
  std::string session;
  bool accepted;
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class GrantSession : public ::testing::TestWithParam<SessionCase> {};

// Grants kSessionA first so that a refused session has an earlier grant it could damage. With 23
// letters the answer is the refusal and kSessionA must still work; with 24 the new session itself
// must work.
TEST_P(GrantSession, AppliesTheSessionRule) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  const auto& c = GetParam();
  auto answer = call_command(host, "control_grant", grant_args(c.session));
  EXPECT_EQ(answer, c.accepted ? resolved(nullptr) : rejected(kBadSession));
  // A refused session leaves the earlier grant as it was.
  const std::string& holder = c.accepted ? c.session : kSessionA;
  // The input shows which grant is live without reading the state. A scroll suits this because it
  // needs no display size or pointer move.
  EXPECT_EQ(call_command(host, "control_input", input_args(holder, R"({"kind":"scroll","delta":1})")),
            resolved(nullptr));
}

// The lengths 23/24 and 96/97 stand on both sides of the two limits. Rows about characters put one
// bad character after 30 good letters, 31 or 32 bytes in all, so the length is in range and the
// character alone causes the refusal.
INSTANTIATE_TEST_SUITE_P(Sessions, GrantSession,
                         ::testing::Values(SessionCase{"length_23", std::string(23, 'a'), false},
                                           SessionCase{"length_24", std::string(24, 'a'), true},
                                           SessionCase{"length_96", std::string(96, 'Z'), true},
                                           SessionCase{"length_97", std::string(97, '9'), false},
                                           SessionCase{"uuid", kSessionA, true},
                                           SessionCase{"underscore", std::string(30, 'a') + "_", false},
                                           SessionCase{"dot", std::string(30, 'a') + ".", false},
                                           SessionCase{"space", std::string(30, 'a') + " ", false},
                                           SessionCase{"non_ascii_letter", std::string(30, 'a') + "é", false},
                                           SessionCase{"cyrillic", std::string(30, 'a') + "ж", false},
                                           SessionCase{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The state has room for one grant: the second one ends the first at once, though the first has
// not run out.
TEST(ControlGrant, NewGrantReplacesTheOld) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionB)), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionB, R"(["scroll",1])")), resolved(nullptr));
}

// Covers three mismatches: no grant at all, the granted session in upper case, and the granted
// session with a space added. The comparison is exact, with no folding or trimming.
TEST(ControlInput, RefusedWithoutGrantOrForAnotherCase) {
  FakeCommandHost host;
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  std::string upper = kSessionA;
  // The inner cast is needed because toupper is undefined for negative values other than EOF,
  // which a plain char can hold.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(call_command(host, "control_input", input_args(upper, R"(["scroll",1])")), rejected(kNotAllowed));
  // A space breaks the session rule, yet the answer is the "not allowed" text: input compares with
  // the grant and leaves the format check to control_grant.
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA + " ", R"(["scroll",1])")), rejected(kNotAllowed));
  // An injector that was made leaves at least "release" in the log, so an empty log together with
  // a zero count shows that refused input did not create one.
  EXPECT_EQ(host.injectors.live_injectors(), 0);
  EXPECT_TRUE(host.injectors.log().empty());
}

// The clock is set by hand: the grant runs for exactly 300 s of monotonic time.
TEST(ControlInput, GrantHoldsFor300Seconds) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  // Ten steps of 29.99 s reach 299.9 s with an accepted input at each. Input does not renew the
  // grant, or the refusal after the next step would not come.
  for (int i = 0; i < 10; ++i) {
    host.advance(std::chrono::duration<double>(29.99));
    ASSERT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), resolved(nullptr));
  }
  // The limit itself is outside the grant: at 300.0 s input is already refused.
  host.advance(std::chrono::duration<double>(0.1));  // 300.0 s
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
  host.advance(std::chrono::hours(1));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
  // The expired grant stays until replaced.
  EXPECT_TRUE(host.control.lock()->has_value());
  // The same session may be granted again after it ran out, and the new grant counts its time from
  // now.
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), resolved(nullptr));
}

// Reaches the limit in one jump with no input in between, so the result cannot depend on earlier
// use: 299.9 s is accepted, 299.9 + 0.1 = 300.0 s is refused.
TEST(ControlInput, AcceptedAt299Point9Seconds) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  host.advance(std::chrono::duration<double>(299.9));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), resolved(nullptr));
  host.advance(std::chrono::duration<double>(0.1));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
}

// The first revoke has nothing to end and still succeeds, so a caller need not know whether a
// grant exists.
TEST(ControlRevoke, EndsAnyGrant) {
  FakeCommandHost host;
  EXPECT_EQ(call_command(host, "control_revoke", "{}"), resolved(nullptr));
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_revoke", "{}"), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected(kNotAllowed));
}

// Injectors whose first character waits until the test lets it go (at most 5 s), and that note
// every character typed.
class GatedInjectors : public platform::InputInjectorFactory {
 public:
  // Waits in this destructor's body because members are destroyed after it. An injector still at
  // work uses the mutex, the condition variable and the list below.
  ~GatedInjectors() override { wait_for_holds(); }
  platform::Result<std::unique_ptr<platform::InputInjector>> create() override {
    // The injector keeps a reference to this factory, so it must not outlive it.
    return platform::Result<std::unique_ptr<platform::InputInjector>>::success(std::make_unique<Injector>(*this));
  }
  // Opens the gate for good. The flag changes under the mutex, so a waiter cannot check it, miss
  // the wake-up and then sleep.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // Until the first character waits at the gate.
  void wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once if the character reached the gate earlier, because held_ stays true.
    opened_.wait(lock, [&] { return held_; });
  }
  // Returns a copy made under the lock, as a worker thread may be adding to the list.
  std::vector<std::string> typed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return typed_;
  }

 private:
  // Succeeds at everything without effect apart from typing, which is the one action the gate
  // controls.
  struct Injector : platform::InputInjector {
    explicit Injector(GatedInjectors& owner) : owner(owner) {}
    platform::Result<platform::DisplaySize> primary_display_size() override {
      return platform::Result<platform::DisplaySize>::success({100, 100});
    }
    platform::Status move_pointer(int, int) override { return platform::Status::success(); }
    platform::Status click(platform::MouseButton) override { return platform::Status::success(); }
    platform::Status scroll_vertical(int) override { return platform::Status::success(); }
    platform::Status key_click(platform::NamedKey) override { return platform::Status::success(); }
    // Holds the first character at the gate, then records it. Waiting on the condition variable
    // gives the mutex up, so open() and typed() work meanwhile, and a later character finds the
    // list filled and passes straight through.
    platform::Status type_character(char32_t c) override {
      std::unique_lock<std::mutex> lock(owner.mutex_);
      if (owner.typed_.empty()) {
        owner.held_ = true;
        owner.opened_.notify_all();
        // The time limit lets the worker go on even if the test stops before opening the gate.
        // After it the character is recorded as usual.
        owner.opened_.wait_for(lock, std::chrono::seconds(5), [&] { return owner.open_; });
      }
      // Spells out the one non-ASCII character the test sends. Others are cut to one byte, so a
      // new test character has to be ASCII or get its own case.
      owner.typed_.push_back(c == U'ж' ? "ж" : std::string(1, static_cast<char>(c)));
      return platform::Status::success();
    }
    GatedInjectors& owner;
  };
  // Guards open_, held_ and typed_, which the test thread and the worker share.
  std::mutex mutex_;
  // Serves both directions, "held" towards the test and "open" towards the injector. Each waiter
  // checks its own flag, so a wake-up meant for the other does no harm.
  std::condition_variable opened_;
  bool open_ = false;
  bool held_ = false;
  std::vector<std::string> typed_;
};

// Swaps in the gated factory. As a member of the derived class it is destroyed before the
// FakeCommandHost part, so its wait for running inputs ends while the rest of the host still
// exists.
class GatedHost : public FakeCommandHost {
 public:
  platform::InputInjectorFactory& input_injectors() override { return gated; }
  GatedInjectors gated;
};

// Sends a call without waiting for its answer.
std::future<testing::PageAnswer> send_command(CommandHost& host, std::string name, nlohmann::json args) {
  // Shared because a std::promise cannot be copied while the responder is passed on by copy, and
  // because the answer may arrive after this function has returned.
  auto promise = std::make_shared<std::promise<testing::PageAnswer>>();
  auto answer = promise->get_future();
  shell::Responder responder([promise](bool ok, nlohmann::json value) {
    promise->set_value(testing::PageAnswer{ok, std::move(value)});
  });
  // The dispatcher's result is not looked at, so the name must be that of a real command: a
  // refused name leaves the call unanswered.
  command_dispatcher(host, CommandCall{std::move(name), Payload(std::move(args)), "main", ReplySlot(responder)});
  return answer;
}

// Typing on a slow key holds up neither other commands nor the revocation, which drops the
// inputs still waiting behind it.
TEST(ControlInput, ARevocationIsAnsweredAtOnceAndDropsTheInputsWaiting) {
  GatedHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  auto slow = send_command(host, "control_input", input_args(kSessionA, R"({"kind":"key","key":"ж"})"));
  // Needed before the revocation: once the character is held, its input has passed the grant
  // check. Without this wait the revocation could come first and the slow input would be refused
  // too.
  host.gated.wait_until_held();
  std::vector<std::future<testing::PageAnswer>> waiting;
  // These queue behind the held character while the grant is still live. Their refusal at the end
  // shows that the grant is checked when an input's turn comes, not when the call arrives.
  for (const char* key : {"a", "b", "c"}) {
    waiting.push_back(
        send_command(host, "control_input", {{"session", kSessionA}, {"event", {{"kind", "key"}, {"key", key}}}}));
  }
  auto info = send_command(host, "platform_info", nlohmann::json::object());
  auto revoked = send_command(host, "control_revoke", nlohmann::json::object());
  // A zero wait only polls: the answer must be there although the input worker is still stuck at
  // the gate.
  EXPECT_EQ(info.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  ASSERT_EQ(revoked.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(revoked.get(), resolved(nullptr));
  // Opened only after the revocation was answered, so the three waiting inputs meet a state
  // without a grant.
  host.gated.open();
  // This input was checked before the revocation, so it finishes and succeeds; a revocation does
  // not cut off an injection under way.
  EXPECT_EQ(slow.get(), resolved(nullptr));
  for (auto& answer : waiting) EXPECT_EQ(answer.get(), rejected(kNotAllowed));
  EXPECT_EQ(host.gated.typed(), std::vector<std::string>{"ж"});
}

// After the lock is poisoned all three commands answer with the mutex error and the grant keeps
// its last value.
TEST(ControlState, PoisonedLockFreezesTheGrant) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  poison(host.control);
  EXPECT_EQ(call_command(host, "control_grant", grant_args(kSessionB)), rejected("Mutex poisoned"));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), rejected("Mutex poisoned"));
  EXPECT_EQ(call_command(host, "control_revoke", "{}"), rejected("Mutex poisoned"));
  // The session rule is checked before the lock.
  EXPECT_EQ(call_command(host, "control_grant", grant_args("short")), rejected(kBadSession));
  // Locking still hands out a guard on a poisoned state, which lets the test read the grant: still
  // kSessionA, so the refused kSessionB was not stored.
  auto guard = host.control.lock();
  ASSERT_TRUE(guard->has_value());
  EXPECT_EQ((*guard)->session, kSessionA);
  EXPECT_TRUE(host.injectors.log().empty());
}

// No grant is taken here, so the "not allowed" text would be the answer if the grant were checked
// first. The one-number move is refused for its shape instead.
TEST(ControlInput, UnreadableEventIsRefusedBeforeTheGrantCheck) {
  FakeCommandHost host;
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["move",0.5])")),
            rejected("invalid args `event` for command `control_input`: invalid length 1, expected struct variant "
                     "InputEvent::Move with 2 elements"));
  // 2 is out of range but still a readable number. Range is checked during injection, after the
  // grant, so the missing grant decides the answer.
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["move",2,2])")), rejected(kNotAllowed));
}

// The control lock is free while the event is injected: a factory that takes it would block.
class LockCheckingFactory : public platform::InputInjectorFactory {
 public:
  // Keeps references only; the state and the inner factory must outlive this object.
  LockCheckingFactory(ControlState& state, platform::InputInjectorFactory& inner) : state_(state), inner_(inner) {}
  platform::Result<std::unique_ptr<platform::InputInjector>> create() override {
    { auto guard = state_.lock(); }
    return inner_.create();
  }

 private:
  ControlState& state_;
  platform::InputInjectorFactory& inner_;
};

class LockCheckingHost : public FakeCommandHost {
 public:
  platform::InputInjectorFactory& input_injectors() override { return checking; }
  // Built from members of the base class, which are constructed before it, so both references are
  // valid from the start.
  LockCheckingFactory checking{control, injectors};
};

// A lock held across injection would show as a test that does not end rather than as a failed
// comparison.
TEST(ControlInput, LockIsReleasedBeforeInjection) {
  LockCheckingHost host;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, R"(["scroll",1])")), resolved(nullptr));
}

// One event on one display, with the answer and the full injector log it must lead to.
struct InjectCase {
  const char* name;
  platform::DisplaySize display;
  const char* event;
  std::optional<std::string> error;  // nullopt: answers null
  std::vector<std::string> log;      // the injector's log, "release" last
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const InjectCase& c, std::ostream* os) { *os << c.name; }

class Inject : public ::testing::TestWithParam<InjectCase> {};

// Compares the complete log, so an extra, missing or reordered step fails the row. The live count
// shows that the injector made for the event is gone once the answer is in.
TEST_P(Inject, ExecutesTheEvent) {
  const auto& c = GetParam();
  FakeCommandHost host;
  host.injectors.config().display = c.display;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  auto answer = call_command(host, "control_input", input_args(kSessionA, c.event));
  EXPECT_EQ(answer, c.error ? rejected(*c.error) : resolved(nullptr));
  EXPECT_EQ(host.injectors.log(), c.log);
  EXPECT_EQ(host.injectors.live_injectors(), 0);
}

// Pixels come from the fraction times (size - 1), so 1 maps to 1919 and 1079, the last ones on
// screen. 0.5 gives 959.5 and 539.5, rounded to 960 and 540. On 101 pixels 0.125 gives 12.5 and
// must become 13; rounding halves to even would give 12.
const platform::DisplaySize kFullHd{1920, 1080};
// Range is checked before the display size is asked for, so these rows log nothing but "release".
// There is no tolerance: 1.0000001 is refused.
const std::string kRange = "Out-of-range coordinates";
// Answers keys that are neither a known name in its exact case nor one typable character: "enter",
// "F5", "ab", the empty string, control characters such as U+007F and U+0085, and an emoji above
// U+FFFF.
const std::string kKey = "Unsupported key";

// A click moves first and looks at the button afterwards, so "middle" and "Left" leave the pointer
// moved although they are refused. Scroll amounts are limited to -5 to 5: 100 becomes 5, -100
// becomes -5, and -2 passes unchanged. A single space is sent as the named key, not typed as a
// character.
INSTANTIATE_TEST_SUITE_P(
    Events, Inject,
    ::testing::Values(
        InjectCase{
            "move_bottom_right_edge", kFullHd, R"({"kind":"move","x":1,"y":0})", {}, {"size", "move 1919 0", "release"}},
        InjectCase{"move_origin", kFullHd, R"({"kind":"move","x":0,"y":0})", {}, {"size", "move 0 0", "release"}},
        InjectCase{"negative_zero_is_zero",
                   kFullHd,
                   R"({"kind":"move","x":-0.0,"y":1})",
                   {},
                   {"size", "move 0 1079", "release"}},
        InjectCase{"half_rounds_away_from_zero", {100, 100}, R"(["move",0.5,0])", {}, {"size", "move 50 0", "release"}},
        InjectCase{
            "eighth_of_101_rounds_up", {101, 101}, R"(["move",0.125,0.125])", {}, {"size", "move 13 13", "release"}},
        InjectCase{"sequence_move", kFullHd, R"(["move",0.5,0.5])", {}, {"size", "move 960 540", "release"}},
        InjectCase{"x_above_one", kFullHd, R"(["move",1.0000001,0.5])", kRange, {"release"}},
        InjectCase{"y_below_zero", kFullHd, R"(["move",0.5,-0.0001])", kRange, {"release"}},
        InjectCase{"click_out_of_range_presses_nothing", kFullHd, R"(["click",2,0,"left"])", kRange, {"release"}},
        InjectCase{"click_left", kFullHd, R"(["click",0,0,"left"])", {}, {"size", "move 0 0", "click left", "release"}},
        InjectCase{"click_right",
                   kFullHd,
                   R"({"kind":"click","x":1,"y":1,"button":"right"})",
                   {},
                   {"size", "move 1919 1079", "click right", "release"}},
        InjectCase{"click_middle_moves_then_refuses",
                   kFullHd,
                   R"(["click",0,0,"middle"])",
                   "Unsupported mouse button",
                   {"size", "move 0 0", "release"}},
        InjectCase{"click_button_case",
                   kFullHd,
                   R"(["click",0,0,"Left"])",
                   "Unsupported mouse button",
                   {"size", "move 0 0", "release"}},
        InjectCase{"scroll_clamped_down", kFullHd, R"(["scroll",100])", {}, {"scroll 5", "release"}},
        InjectCase{"scroll_clamped_up", kFullHd, R"(["scroll",-100])", {}, {"scroll -5", "release"}},
        InjectCase{"scroll_two_up", kFullHd, R"(["scroll",-2])", {}, {"scroll -2", "release"}},
        InjectCase{"scroll_zero", kFullHd, R"(["scroll",0])", {}, {"scroll 0", "release"}},
        InjectCase{"key_space", kFullHd, R"(["key"," "])", {}, {"key space", "release"}},
        InjectCase{"key_tab", kFullHd, R"(["key","Tab"])", {}, {"key tab", "release"}},
        InjectCase{"key_enter", kFullHd, R"(["key","Enter"])", {}, {"key enter", "release"}},
        InjectCase{"key_escape", kFullHd, R"(["key","Escape"])", {}, {"key escape", "release"}},
        InjectCase{"key_delete", kFullHd, R"(["key","Delete"])", {}, {"key delete", "release"}},
        InjectCase{"key_backspace", kFullHd, R"(["key","Backspace"])", {}, {"key backspace", "release"}},
        InjectCase{"key_up", kFullHd, R"(["key","ArrowUp"])", {}, {"key up", "release"}},
        InjectCase{"key_down", kFullHd, R"(["key","ArrowDown"])", {}, {"key down", "release"}},
        InjectCase{"key_left", kFullHd, R"(["key","ArrowLeft"])", {}, {"key left", "release"}},
        InjectCase{"key_right", kFullHd, R"(["key","ArrowRight"])", {}, {"key right", "release"}},
        InjectCase{"char_a", kFullHd, R"(["key","a"])", {}, {"type a", "release"}},
        InjectCase{"char_tilde", kFullHd, R"(["key","~"])", {}, {"type ~", "release"}},
        InjectCase{"char_bang", kFullHd, R"(["key","!"])", {}, {"type !", "release"}},
        InjectCase{"lower_enter", kFullHd, R"(["key","enter"])", kKey, {"release"}},
        InjectCase{"two_chars", kFullHd, R"(["key","ab"])", kKey, {"release"}},
        InjectCase{"empty_key", kFullHd, R"(["key",""])", kKey, {"release"}},
        InjectCase{"lone_tab", kFullHd, R"(["key","\t"])", kKey, {"release"}},
        InjectCase{"delete_char", kFullHd, R"(["key","\u007f"])", kKey, {"release"}},
        InjectCase{"accented", kFullHd, R"(["key","é"])", {}, {"type é", "release"}},
        InjectCase{"cyrillic", kFullHd, R"(["key","ж"])", {}, {"type ж", "release"}},
        InjectCase{"cyrillic_escaped", kFullHd, R"(["key","\u0416"])", {}, {"type Ж", "release"}},
        InjectCase{"euro_sign", kFullHd, R"(["key","€"])", {}, {"type €", "release"}},
        InjectCase{"no_break_space", kFullHd, R"(["key","\u00a0"])", {}, {"type \u00a0", "release"}},
        InjectCase{"last_of_the_plane", kFullHd, R"(["key","\uffee"])", {}, {"type \uffee", "release"}},
        InjectCase{"beyond_the_plane", kFullHd, R"(["key","😀"])", kKey, {"release"}},
        InjectCase{"c1_control", kFullHd, R"(["key","\u0085"])", kKey, {"release"}},
        InjectCase{"two_cyrillic", kFullHd, R"(["key","жж"])", kKey, {"release"}},
        InjectCase{"function_key", kFullHd, R"(["key","F5"])", kKey, {"release"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The step that is made to fail, the event that reaches it, and the text the page must get.
struct FailureCase {
  const char* name;
  platform::RecordingInjectorFactory::Config config;
  const char* event;
  std::string error;
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class InjectorFailure : public ::testing::TestWithParam<FailureCase> {};

// The injector's own error text has to reach the page unchanged, and the injector must be released
// on the failure path as well.
TEST_P(InjectorFailure, PassesTheComponentsText) {
  const auto& c = GetParam();
  FakeCommandHost host;
  host.injectors.config() = c.config;
  ASSERT_EQ(call_command(host, "control_grant", grant_args(kSessionA)), resolved(nullptr));
  EXPECT_EQ(call_command(host, "control_input", input_args(kSessionA, c.event)), rejected(c.error));
  EXPECT_EQ(host.injectors.live_injectors(), 0);
}

// The rows follow the order of work: create, size, move, press. "move" and "click" send the same
// event and differ in the step that fails, which shows that the first error met is the answer.
// Fields of the config not named keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Failures, InjectorFailure,
    ::testing::Values(FailureCase{"create", {.fail_create = "no display"}, R"(["scroll",1])", "no display"},
                      FailureCase{"size", {.fail_size = "zero width"}, R"(["move",0,0])", "zero width"},
                      FailureCase{"move", {.fail_move = "move refused"}, R"(["click",0,0,"left"])", "move refused"},
                      FailureCase{"click", {.fail_input = "refused"}, R"(["click",0,0,"left"])", "refused"},
                      FailureCase{"key", {.fail_input = "refused"}, R"(["key","a"])", "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::commands
