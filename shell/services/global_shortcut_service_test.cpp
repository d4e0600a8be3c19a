/*
 * Drives GlobalShortcutService through its bridge commands, with grabs kept in memory and messages
 * recorded, so no real keyboard or display is needed. The factory handed to the service builds a
 * FakeKeys, stores the service's handler in it and leaves the fixture a raw pointer. The tests
 * register combinations, look up the id of a grab, call the handler with that id as a key event
 * would, and read what reached the channel. The last two tests work without the fixture: one has a
 * factory that fails, the other checks the refusal texts alone.
 */
#include "shell/services/global_shortcut_service.h"

#include <gtest/gtest.h>

#include "shell/services/test_call.h"
#include "shell/services/test_channel.h"

namespace quorvane::shell::services {
namespace {

using testing_support::invoke;
using testing_support::RecordingChannel;

// Grabs in memory; `taken` combinations are refused as if another program held them.
struct FakeKeys : platform::GlobalKeys {
  // The callback the service passed to the factory; calling it plays the part of a key event.
  Handler handler;
  std::map<std::int64_t, platform::Accelerator> grabbed;
  std::vector<platform::Accelerator> taken;
  platform::Status grab(std::int64_t id, const platform::Accelerator& a) override {
    // Compares parsed accelerators rather than their text, so another spelling of a taken
    // combination is refused too.
    for (const auto& t : taken) {
      if (t == a) return platform::Status::failure("The key combination is taken by another program");
    }
    grabbed[id] = a;
    return platform::Status::success();
  }
  void ungrab(std::int64_t id) override { grabbed.erase(id); }
};

// The service is declared last, so it is built after the members its factory writes to and
// destroyed before them.
class Shortcuts : public ::testing::Test {
 protected:
  Shortcuts()
      : channel_(std::make_shared<RecordingChannel>()),
        service_(
            [this](platform::GlobalKeys::Handler h) {
    ++factory_calls_;
    auto keys = std::make_unique<FakeKeys>();
    keys->handler = std::move(h);
    keys->taken.push_back(platform::parse_accelerator("Control+F12").value());
    // The service owns the keys; this pointer is for looking inside. It stays null until the first
    // registration runs the factory, so id_of and the handler may be used only after a reg call.
    keys_ = keys.get();
    return platform::Result<std::unique_ptr<platform::GlobalKeys>>::success(std::move(keys));
            },
            channel_) {}

  std::shared_ptr<testing_support::Answer> reg(const nlohmann::json& shortcuts, int channel = 5) {
    return invoke(service_, "register", {{"shortcuts", shortcuts}, {"handler", {{"__channel__", channel}}}});
  }
  // Finds the live grab for a combination by its parsed form. 0 can mean "none" because the
  // service numbers its registrations from 1.
  std::int64_t id_of(const std::string& text) {
    auto want = platform::parse_accelerator(text).value();
    for (const auto& [id, a] : keys_->grabbed) {
      if (a == want) return id;
    }
    return 0;
  }

  int factory_calls_ = 0;
  FakeKeys* keys_ = nullptr;
  std::shared_ptr<RecordingChannel> channel_;
  GlobalShortcutService service_;
};

TEST_F(Shortcuts, PressesAndReleasesReachThePageChannel) {
  auto a = reg({"Control+Shift+M"});
  ASSERT_TRUE(a->ok) << a->value;
  auto id = id_of("Control+Shift+M");
  ASSERT_NE(id, 0);
  // Calls the handler directly with the id the service chose for the grab; the service has to map
  // that id back to the shortcut text and the page's channel.
  keys_->handler(id, platform::KeyState::Pressed);
  keys_->handler(id, platform::KeyState::Released);
  auto sent = channel_->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].webview, "main");
  EXPECT_EQ(sent[0].id, 5);
  EXPECT_EQ(sent[0].message, (nlohmann::json{{"shortcut", "Control+Shift+M"}, {"id", id}, {"state", "Pressed"}}));
  EXPECT_EQ(sent[1].message["state"], "Released");
}

TEST_F(Shortcuts, RefusalsNameTheShortcutInRussian) {
  auto taken = reg({"Control+F12"});
  EXPECT_FALSE(taken->ok);
  EXPECT_EQ(taken->value, "другая программа уже заняла Control+F12");

  ASSERT_TRUE(reg({"F8"})->ok);
  // "f8" and "F8" parse to the same accelerator, so the second is a duplicate, yet the refusal
  // repeats the spelling the page used.
  auto twice = reg({"f8"});
  EXPECT_FALSE(twice->ok);
  EXPECT_EQ(twice->value, "сочетание f8 уже назначено");

  auto bad = reg({"Control+"});
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->value, "сочетание «Control+» записано неверно");

  EXPECT_FALSE(invoke(service_, "register", {{"shortcuts", {"F9"}}})->ok) << "no channel";
}

// F2 comes before the refused combination in the list, so a grab made for it must be undone. The
// second registration of F2 would be refused as a duplicate if any record of it were left.
TEST_F(Shortcuts, AFailedListRegistersNothing) {
  EXPECT_FALSE(reg({"F2", "Control+F12"})->ok);
  EXPECT_EQ(id_of("F2"), 0);
  EXPECT_TRUE(reg({"F2"})->ok);
}

TEST_F(Shortcuts, UnregisterThenRegisterAgainInOrder) {
  ASSERT_TRUE(reg({"Alt+Tab"}, 1)->ok);
  auto old_id = id_of("Alt+Tab");
  EXPECT_TRUE(invoke(service_, "unregister", {{"shortcuts", {"Alt+Tab"}}})->ok);
  EXPECT_TRUE(reg({"Alt+Tab"}, 2)->ok);
  // The old id must no longer lead to a registration. If the new grab reused that id, this call
  // would also reach channel 2 and two messages would be recorded instead of one.
  keys_->handler(old_id, platform::KeyState::Pressed);  // a late report of the old grab
  keys_->handler(id_of("Alt+Tab"), platform::KeyState::Pressed);
  auto sent = channel_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 2);
  EXPECT_FALSE(invoke(service_, "unregister", {{"shortcuts", {"F3"}}})->ok);
  // Dropping the last combination does not discard the keys object: the second register uses the
  // one already built, which also keeps keys_ valid here.
  EXPECT_EQ(factory_calls_, 1);
}

TEST_F(Shortcuts, AReloadedPageStartsWithoutTheOldCombinations) {
  ASSERT_TRUE(reg({"Control+Shift+M"}, 4)->ok);
  const auto old_id = id_of("Control+Shift+M");
  service_.page_gone("other");
  EXPECT_NE(id_of("Control+Shift+M"), 0) << "another page's going changes nothing";
  service_.page_gone("main");
  EXPECT_EQ(id_of("Control+Shift+M"), 0) << "the grab is released";
  keys_->handler(old_id, platform::KeyState::Pressed);
  EXPECT_TRUE(channel_->sent().empty()) << "the old channel id reaches nobody";
  EXPECT_TRUE(reg({"Control+Shift+M"}, 1)->ok) << "the new document can register it again";
}

// The factory runs on the first register, not in the constructor, so its failure shows up as the
// answer to that call, already translated.
TEST(ShortcutsWithoutDisplay, RegisterFailsWithTheReason) {
  GlobalShortcutService service(
      [](platform::GlobalKeys::Handler) {
    return platform::Result<std::unique_ptr<platform::GlobalKeys>>::failure("Global shortcuts need an X display");
      },
      std::make_shared<RecordingChannel>());
  auto a = invoke(service, "register", {{"shortcuts", {"F8"}}, {"handler", {{"__channel__", 1}}}});
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->value, "глобальные сочетания работают только в сеансе X11");
}

// Every reason the parser and the X keys give has its Russian text; one without a text of its
// own still answers in Russian.
TEST(ShortcutRefusals, EachReasonReadsInRussian) {
  // The "A+B" row takes its reason from the real parser, so a change of wording there that the
  // translation misses fails here. The last two rows have no text of their own and get the general
  // one with the shortcut's name.
  const struct {
    const char* shortcut;
    std::string reason, text;
  } rows[] = {
      {"F8", "The key combination is taken by another program", "другая программа уже заняла F8"},
      {"Alt+F9", "The key combination is already registered", "сочетание Alt+F9 уже назначено"},
      {"Control+Blorp", "Unsupported key \"Blorp\"", "клавиша «Blorp» не поддерживается"},
      {"Control+Ё", "No key on this keyboard produces \"Ё\"", "на клавиатуре нет клавиши «Ё»"},
      {"A+B", platform::parse_accelerator("A+B").error(), "сочетание «A+B» записано неверно"},
      {"F8", "Global shortcuts need the X server's input extension 2.1 or newer (XInput2)",
       "X-серверу не хватает расширения XInput 2.1 для глобальных сочетаний"},
      {"F8", "The key combination could not be grabbed (X error 10)", "не удалось назначить F8"},
      {"F8", "Global shortcuts could not start", "не удалось назначить F8"},
  };
  for (const auto& row : rows) EXPECT_EQ(shortcut_refusal_text(row.shortcut, row.reason), row.text) << row.reason;
}

}  // namespace
}  // namespace quorvane::shell::services
