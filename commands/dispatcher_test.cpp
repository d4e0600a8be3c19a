/*
 * Checks that a call sent by name gets the right answer, once and on the right thread, or is
 * refused without one. A table covers name lookup and argument errors, each row on a fresh fake
 * host. Further tests look at the reply slot, inline and worker execution, and the order a Strand
 * keeps. The last suite releases an adapter while its tasks are still queued: a Journal shared by
 * the test, the workers and the releasing thread gates the first task and records the order of
 * events.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "commands/platform_commands.h"
#include "commands/task_runtime.h"
#include "commands/testing/fake_command_host.h"

namespace quorvane::commands {
namespace {

using testing::call_command;
using testing::FakeCommandHost;
using testing::PageAnswer;
using testing::rejected;
using testing::resolved;

// Written out a second time so that the product's constant is compared with an independent copy.
const std::string kAndroid = "Доступно только на Android";

// One call and its answer. An empty answer means the name itself was refused, which differs from a
// rejection that the page receives as text.
struct Case {
  const char* name;
  const char* command;
  const char* args;                  // JSON text; "#bytes" sends a raw-bytes payload
  std::optional<PageAnswer> answer;  // nullopt: the dispatcher refuses the name
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// "#bytes" is not valid JSON, so the marker cannot collide with a real argument text.
Payload payload_of(const char* args) {
  if (std::string_view(args) == "#bytes") return RawBytes{{1, 2, 3}};
  return nlohmann::json::parse(args);
}

// Builds the text for an absent key. For "active" and "incoming_ring" it ends in "command
// incoming_ring missing required key active", after a prefix that names the same key and command.
std::string missing(const char* key, const char* command) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}

// The same prefix as for a missing key, followed by the reason the value could not be read.
std::string invalid(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

class DispatcherTable : public ::testing::TestWithParam<Case> {};

// A fresh host per row keeps rows independent, which the token rows rely on: reading and clearing
// must meet an empty store.
TEST_P(DispatcherTable, AnswersAsTheCatalogueSays) {
  FakeCommandHost host;
  const Case& c = GetParam();
  EXPECT_EQ(call_command(host, c.command, payload_of(c.args)), c.answer);
}

// Arguments are read in a fixed order and before the command acts, so an empty object makes
// control_input name "session", and the Android refusal appears only once the arguments are
// readable. A u32 accepts 4294967295 and refuses 4294967296; 3e1 is refused as floating point
// although its value is whole. Commands without arguments ignore the payload, whatever its kind.
// Names must match whole and in case: one letter more or less is not found.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, DispatcherTable,
    ::testing::Values(
        Case{"platform_info_answers_linux", "platform_info", "{}", resolved("linux")},
        Case{"platform_info_ignores_bytes", "platform_info", "#bytes", resolved("linux")},
        Case{"platform_info_ignores_extra_keys", "platform_info", R"({"x":1,"active":"no"})", resolved("linux")},
        Case{"platform_info_ignores_array", "platform_info", "[1,2]", resolved("linux")},
        Case{"update_support_true", "supports_in_app_update", "{}", resolved(true)},
        Case{"update_support_ignores_bytes", "supports_in_app_update", "#bytes", resolved(true)},
        Case{"capital_letter_not_found", "Platform_info", "{}", std::nullopt},
        Case{"prefix_not_found", "platform_inf", "{}", std::nullopt},
        Case{"name_of_12_bytes", "abcdefghijkl", "{}", std::nullopt},
        Case{"name_of_26_bytes", "desktop_screen_fullscreenx", "{}", std::nullopt},
        Case{"name_of_16_bytes", "android_preparex", "{}", std::nullopt},
        Case{"name_of_17_bytes", "android_preparexx", "{}", std::nullopt},
        Case{"name_of_23_bytes", "android_install_updatex", "{}", std::nullopt},
        Case{"name_of_24_bytes", "android_screen_fullscree", "{}", std::nullopt},
        Case{"plugin_name_not_found", "plugin:fs|read_file", "{}", std::nullopt},
        Case{"empty_name_not_found", "", "{}", std::nullopt},
        Case{"install_update_missing_filename", "android_install_update", "{}",
             rejected(missing("filename", "android_install_update"))},
        Case{"install_update_rejects_android_only", "android_install_update", R"({"filename":"a.apk"})",
             rejected(kAndroid)},
        Case{"set_output_null_device", "android_set_output", R"({"deviceId":null,"active":true})",
             rejected(invalid("deviceId", "android_set_output", "invalid type: null, expected a string"))},
        Case{"set_output_missing_active", "android_set_output", R"({"deviceId":"x"})",
             rejected(missing("active", "android_set_output"))},
        Case{"set_output_android_only", "android_set_output", R"({"deviceId":"x","active":false})", rejected(kAndroid)},
        Case{"screen_start_fractional_fps", "android_screen_start", R"({"height":720,"fps":30.5})",
             rejected(invalid("fps", "android_screen_start", "invalid type: floating point `30.5`, expected u32"))},
        Case{"screen_start_negative_fps", "android_screen_start", R"({"height":720,"fps":-1})",
             rejected(invalid("fps", "android_screen_start", "invalid value: integer `-1`, expected u32"))},
        Case{"screen_start_fps_too_large", "android_screen_start", R"({"height":720,"fps":4294967296})",
             rejected(invalid("fps", "android_screen_start", "invalid value: integer `4294967296`, expected u32"))},
        Case{"screen_start_exponent_fps", "android_screen_start", R"({"height":720,"fps":3e1})",
             rejected(invalid("fps", "android_screen_start", "invalid type: floating point `30.0`, expected u32"))},
        Case{"screen_start_largest_values", "android_screen_start", R"({"height":4294967295,"fps":0})",
             rejected(kAndroid)},
        Case{"screen_start_android_only", "android_screen_start", R"({"height":0,"fps":30})", rejected(kAndroid)},
        Case{"screen_fullscreen_string_active", "android_screen_fullscreen", R"({"active":"yes"})",
             rejected(invalid("active", "android_screen_fullscreen",
                              "invalid type: string \"yes\", expected a boolean"))},
        Case{"screen_fullscreen_null", "android_screen_fullscreen", R"({"active":false})", resolved(nullptr)},
        Case{"voice_android_only", "android_voice", R"({"active":true})", rejected(kAndroid)},
        Case{"voice_bytes_payload", "android_voice", "#bytes",
             rejected(invalid("active", "android_voice",
                              "command android_voice expected a value for key active but the IPC call used a bytes "
                              "payload"))},
        Case{"audio_devices_android_only", "android_audio_devices", R"({"requestPermission":true})",
             rejected(kAndroid)},
        Case{"audio_devices_key_is_case_sensitive", "android_audio_devices", R"({"requestpermission":true})",
             rejected(missing("requestPermission", "android_audio_devices"))},
        Case{"prepare_null", "android_prepare", "{}", resolved(nullptr)},
        Case{"prepare_ignores_bytes", "android_prepare", "#bytes", resolved(nullptr)},
        Case{"screen_stop_null", "android_screen_stop", "[]", resolved(nullptr)},
        Case{"open_settings_null", "android_open_settings", "null", resolved(nullptr)},
        Case{"array_payload_first_key", "android_set_output", R"(["x",true])",
             rejected(missing("deviceId", "android_set_output"))},
        Case{"control_input_names_session_first", "control_input", "{}", rejected(missing("session", "control_input"))},
        Case{"control_input_names_event", "control_input", R"({"session":"abc"})",
             rejected(missing("event", "control_input"))},
        Case{"control_grant_number_session", "control_grant", R"({"session":5})",
             rejected(invalid("session", "control_grant", "invalid type: integer `5`, expected a string"))},
        Case{"control_revoke_ignores_payload", "control_revoke", "#bytes", resolved(nullptr)},
        Case{"fullscreen_missing_active", "desktop_screen_fullscreen", "{}",
             rejected(missing("active", "desktop_screen_fullscreen"))},
        Case{"ring_missing_active", "incoming_ring", "[]", rejected(missing("active", "incoming_ring"))},
        Case{"token_store_null_token", "session_token_store", R"({"token":null})",
             rejected(invalid("token", "session_token_store", "invalid type: null, expected a string"))},
        Case{"token_store_missing_token", "session_token_store", "{}",
             rejected(missing("token", "session_token_store"))},
        Case{"token_read_ignores_bytes", "session_token_read", "#bytes", resolved(nullptr)},
        Case{"token_clear_when_empty", "session_token_clear", "{}", resolved(nullptr)}),
    [](const auto& info) { return std::string(info.param.name); });

// The product's own text, as the refusals above carry it.
TEST(Dispatcher, AndroidOnlyTextIs42Bytes) {
  // size() counts UTF-8 bytes: 16 Cyrillic letters at 2 bytes, 3 spaces and the 7 letters of
  // "Android" make 32 + 3 + 7 = 42.
  EXPECT_EQ(kAndroidOnly.size(), 42u);
  EXPECT_EQ(kAndroidOnly, kAndroid);
}

// A host without the control state still answers the call, with a text naming the state, the
// argument and the command, instead of leaving the page waiting.
TEST(Dispatcher, UnregisteredStateIsRefusedNamingTheArgumentAndCommand) {
  FakeCommandHost host;
  host.has_state = false;
  EXPECT_EQ(call_command(host, "control_revoke", "{}"),
            rejected("state `ControlState` is not registered: argument `state` of command `control_revoke`"));
}

// The name differs from a real one in the case of its last letter. The dispatcher returns false
// and drops the call, and the right to answer stays with the caller.
TEST(Dispatcher, RefusedNameLeavesTheCallUnanswered) {
  FakeCommandHost host;
  bool answered = false;
  shell::Responder responder([&](bool, nlohmann::json) { answered = true; });
  EXPECT_FALSE(
      command_dispatcher(host, CommandCall{"platform_infO", nlohmann::json::object(), "main", ReplySlot(responder)}));
  EXPECT_FALSE(answered);
  // The slot held a copy that shares its answered-once state with this responder. It must still be
  // open, or the bridge could not send its own rejection.
  EXPECT_FALSE(responder.answered());
}

TEST(Dispatcher, BridgeCallKeepsNameArgumentsAndResponder) {
  FakeCommandHost host;
  // Waiting on a future makes the test independent of the thread that answers.
  std::promise<PageAnswer> got;
  // The fourth value has no place in a CommandCall; the conversion takes over the command,
  // arguments, label and responder.
  shell::BridgeCall bridge{"android_voice", nlohmann::json{{"active", true}}, "main", "quorvane://localhost",
                           shell::Responder([&](bool ok, nlohmann::json v) {
                             got.set_value(PageAnswer{ok, v});
                           })};
  // The conversion moves out of the bridge call, so it must not be used after this line.
  ASSERT_TRUE(command_dispatcher(host, command_call_from_bridge(std::move(bridge))));
  // The Android refusal shows that the name and the arguments both arrived: a lost "active" would
  // give the missing-key text instead.
  EXPECT_EQ(got.get_future().get(), rejected(kAndroid));
}

// The first delivery takes the responder out of the slot; the second finds it empty and returns,
// so "late" reaches nobody.
TEST(Dispatcher, ReplySlotAnswersOnlyOnce) {
  int answers = 0;
  ReplySlot slot(shell::Responder([&](bool, nlohmann::json) { ++answers; }));
  deliver_command_reply(slot, CommandReply{true, nullptr});
  deliver_command_reply(slot, CommandReply{false, "late"});
  EXPECT_EQ(answers, 1);
}

// An asynchronous call waits on nothing the main thread does, so a synchronous call made right
// after it may be answered first; both are answered exactly once.
TEST(Dispatcher, AsyncCommandAnswersFromAWorkerThread) {
  // The callback hands over its thread id through a promise, because the dispatcher may return
  // before the worker has answered.
  FakeCommandHost host;
  std::promise<std::thread::id> where;
  shell::Responder responder([&](bool, nlohmann::json) { where.set_value(std::this_thread::get_id()); });
  ASSERT_TRUE(
      command_dispatcher(host, CommandCall{"android_prepare", nlohmann::json::object(), "main", ReplySlot(responder)}));
  // get() blocks until the answer came, then the ids must differ: the handler ran away from the
  // calling thread.
  EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
  EXPECT_TRUE(responder.answered());
}

TEST(Dispatcher, SyncCommandAnswersInline) {
  FakeCommandHost host;
  // A plain variable is enough here, since the callback has to run before command_dispatcher
  // returns. An answer from another thread would fail the checks below.
  std::thread::id where;
  shell::Responder responder([&](bool, nlohmann::json) { where = std::this_thread::get_id(); });
  ASSERT_TRUE(
      command_dispatcher(host, CommandCall{"platform_info", nlohmann::json::object(), "main", ReplySlot(responder)}));
  EXPECT_TRUE(responder.answered());
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(TaskRuntime, OneWorkerPerLogicalProcessor) {
  // hardware_concurrency() may return 0 when the number is unknown; the runtime must then still
  // have one worker.
  EXPECT_EQ(TaskRuntime::shared().worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(TaskRuntime, StrandRunsTasksOneAtATimeInOrder) {
  // Four workers give the tasks a real chance to overlap if the strand allowed it. The runtime is
  // held by pointer so that it can be ended before the strand and the locals its tasks refer to.
  auto runtime = std::make_unique<TaskRuntime>(4);
  Strand strand(*runtime);
  std::mutex mutex;
  std::vector<int> order;
  // Counts the tasks inside the body at one moment. fetch_add returns the earlier value, so
  // anything but 0 means that a second task entered while one was running.
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::promise<void> done;
  for (int i = 0; i < 200; ++i) {
    // i is copied because the loop variable changes and ends before the tasks run; the rest are
    // references to locals that outlive the workers.
    strand.post(Task([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      {
        // The strand alone should make this lock needless. It keeps the vector intact if tasks did
        // overlap, so the fault shows as a failed check and not as a data race.
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
      // In arrival order the task numbered 199 is the last, so its signal means that the others
      // are done.
      if (i == 199) done.set_value();
    }));
  }
  done.get_future().get();
  runtime.reset();  // joins the workers, so the strand is idle before it goes away
  EXPECT_FALSE(overlapped);
  std::vector<int> expected(200);
  // Posting order, 0 to 199, is the order in which the tasks must have run.
  for (int i = 0; i < 200; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}


// What the adapters below did, in order. Their first call waits at the gate.
struct Journal {
  // Guards lines, which workers and the releasing thread both append to.
  std::mutex mutex;
  std::vector<std::string> lines;
  // Set when an adapter's destructor begins. A promise can be set once, so a journal serves a
  // single adapter.
  std::promise<void> release_started;
  std::promise<void> gate;
  // Has to stand after gate, since members are initialised in order of declaration. It is shared
  // so that the wait can be repeated; once the gate is open, waiting returns at once.
  std::shared_future<void> gate_open = gate.get_future().share();
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(line));
  }
};

// A ring player whose start waits at the gate, which keeps the first task running and the later
// ones queued.
class GatedRing : public platform::RingPlayer {
 public:
  explicit GatedRing(Journal& journal) : journal_(journal) {}
  // Reports that release has begun, waits for the tasks that hold the adapter, and then records
  // "released". That line can therefore come last only if the holds cover the queued tasks too.
  ~GatedRing() override {
    journal_.release_started.set_value();
    // The wait belongs in this destructor: after its body the object is no longer a GatedRing, and
    // a queued stop would not reach the override below.
    wait_for_holds();
    journal_.add("released");
  }
  bool start_loop(const std::filesystem::path&) override {
    journal_.gate_open.wait();
    journal_.add("start");
    return true;
  }
  // Needs no gate, because the ring's strand lets a stop run only after the earlier start has
  // finished.
  void stop() override { journal_.add("stop"); }

 private:
  Journal& journal_;
};

// The same arrangement for token storage. Only store waits at the gate; a read or clear queued
// behind it is held back by the strand.
class GatedStore : public platform::SecretStore {
 public:
  explicit GatedStore(Journal& journal) : journal_(journal) {}
  ~GatedStore() override {
    journal_.release_started.set_value();
    wait_for_holds();
    journal_.add("released");
  }
  platform::Status store(std::string_view, Clock::time_point) override {
    journal_.gate_open.wait();
    journal_.add("store");
    return platform::Status::success();
  }
  platform::Result<std::optional<std::string>> read(Clock::time_point) override {
    journal_.add("read");
    // Success without a value: nothing is stored, yet the call still counts as answered well.
    return platform::Result<std::optional<std::string>>::success(std::nullopt);
  }
  platform::Status clear(Clock::time_point) override {
    journal_.add("clear");
    return platform::Status::success();
  }

 private:
  Journal& journal_;
};

// Owns its adapters the way the host does, and releases them when its main loop ends.
class ReleasingHost : public FakeCommandHost {
 public:
  // Dereferences without a check, so a test must set the adapter its commands use before it sends
  // them.
  platform::RingPlayer& ring_player() override { return *ring_adapter; }
  platform::SecretStore& secret_store() override { return *store_adapter; }
  std::unique_ptr<platform::RingPlayer> ring_adapter;
  std::unique_ptr<platform::SecretStore> store_adapter;
};

// The calls to queue, the adapter they need, and the journal expected once it has been released.
struct QuitCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> calls;  // command, JSON arguments
  bool ring;                                               // which adapter the host releases
  std::vector<std::string> journal;
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitWithTasksQueued : public ::testing::TestWithParam<QuitCase> {};

// A task that still runs or waits in its queue when the host releases the adapters finishes
// on the live adapter first, and its call is answered.
TEST_P(QuitWithTasksQueued, AdapterGoesOnlyAfterItsTasks) {
  const QuitCase& c = GetParam();
  Journal journal;
  ReleasingHost host;
  // The process id in the path keeps test processes that run at the same time out of each other's
  // directory.
  host.cache_dir = std::filesystem::temp_directory_path() / ("quorvane-quit-" + std::to_string(::getpid()));
  if (c.ring) {
    host.ring_adapter = std::make_unique<GatedRing>(journal);
  } else {
    host.store_adapter = std::make_unique<GatedStore>(journal);
  }
  std::vector<std::future<PageAnswer>> answers;
  for (const auto& [command, args] : c.calls) {
    // Shared with the responder, which is copied and may be called from a worker after this loop
    // pass has ended.
    auto answer = std::make_shared<std::promise<PageAnswer>>();
    answers.push_back(answer->get_future());
    shell::Responder responder([answer](bool ok, nlohmann::json v) {
      answer->set_value(PageAnswer{ok, std::move(v)});
    });
    ASSERT_TRUE(
        command_dispatcher(host, CommandCall{command, nlohmann::json::parse(args), "main", ReplySlot(responder)}));
  }
  // Release runs on its own thread because the destructor blocks until the tasks are done, and the
  // first task waits for a gate that this thread opens. On one thread neither could go on.
  std::thread quit([&] {
    // reset() clears the pointer before the destructor runs, so a queued task cannot fetch the
    // adapter from the host any more. It works on the reference the dispatcher took when the call
    // came in. For the adapter a row does not use, the pointer is null and reset() does nothing.
    host.ring_adapter.reset();
    host.store_adapter.reset();
  });
  // Opening the gate any earlier could let the tasks finish before the release starts, and the
  // case under test would not occur.
  journal.release_started.get_future().wait();
  journal.gate.set_value();
  // After the join "released" has been written and no task is left on the adapter, so lines can be
  // read below without the lock.
  quit.join();
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  EXPECT_EQ(journal.lines, c.journal);
  std::filesystem::remove_all(host.cache_dir);
}

// In the ring row the start is held at the gate and the stop waits in the queue when release
// begins. The journal must read start, stop, released; a hold taken only when a task starts to run
// could put "released" before "stop". The token row does the same with three tasks.
INSTANTIATE_TEST_SUITE_P(Adapters, QuitWithTasksQueued,
                         ::testing::Values(QuitCase{"ring",
                                                    {{"incoming_ring", R"({"active":true})"},
                                                     {"incoming_ring", R"({"active":false})"}},
                                                    true,
                                                    {"start", "stop", "released"}},
                                           QuitCase{"token",
                                                    {{"session_token_store", R"({"token":"t"})"},
                                                     {"session_token_read", "{}"},
                                                     {"session_token_clear", "{}"}},
                                                    false,
                                                    {"store", "read", "clear", "released"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::commands
