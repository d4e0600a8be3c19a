/*
 * Checks the fullscreen switch, the incoming ring and the ring's WAV data. The command tests go
 * through the dispatcher to a fake host and compare both the answer and the log of what the window
 * or player was asked to do, so a skipped or extra step fails too. The WAV tests read the
 * generated bytes directly: first the header, then chosen samples, then the whole burst against a
 * separate calculation.
 */
#include "commands/window_ring_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

#include <unistd.h>

#include "commands/incoming_call_wav.h"
#include "commands/testing/fake_command_host.h"

namespace quorvane::commands {
namespace {

using testing::call_command;
using testing::FakeCommandHost;
using testing::rejected;
using testing::resolved;

nlohmann::json active(bool on) { return {{"active", on}}; }

TEST(ViewerFullscreen, EnterSavesTheOldFlagAndLeaveRestoresIt) {
  FakeCommandHost host;
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), resolved(nullptr));
  EXPECT_TRUE(host.window->fullscreen);
  // A saved false differs from nothing saved: it is the flag the window had before entering.
  EXPECT_EQ(*host.viewer.lock(), std::optional<bool>(false));
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(false)), resolved(nullptr));
  EXPECT_FALSE(host.window->fullscreen);
  EXPECT_EQ(*host.viewer.lock(), std::nullopt);
  // The window is queried before it is changed, and leaving uses the saved flag without a new
  // query.
  EXPECT_EQ(host.window->calls, (std::vector<std::string>{"is_fullscreen", "set true", "set false"}));
}

TEST(ViewerFullscreen, SecondEnterDoesNothing) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), resolved(nullptr));
  host.window->fullscreen = false;  // the user left fullscreen by other means
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), resolved(nullptr));
  EXPECT_FALSE(host.window->fullscreen);
  EXPECT_EQ(*host.viewer.lock(), std::optional<bool>(false));
  // The second enter reached neither the query nor the setter, so the flag saved by the first one
  // survived.
  EXPECT_EQ(host.window->calls, (std::vector<std::string>{"is_fullscreen", "set true"}));
}

TEST(ViewerFullscreen, LeaveWithNothingSavedLeavesTheWindowAlone) {
  FakeCommandHost host;
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(false)), resolved(nullptr));
  EXPECT_TRUE(host.window->calls.empty());
}

TEST(ViewerFullscreen, WindowAlreadyFullscreenStaysFullscreen) {
  FakeCommandHost host;
  host.window->fullscreen = true;
  ASSERT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), resolved(nullptr));
  EXPECT_EQ(*host.viewer.lock(), std::optional<bool>(true));
  ASSERT_EQ(call_command(host, "desktop_screen_fullscreen", active(false)), resolved(nullptr));
  EXPECT_TRUE(host.window->fullscreen);
  // The last "set true" comes from leaving: the saved flag was true, and that is what is written
  // back.
  EXPECT_EQ(host.window->calls, (std::vector<std::string>{"is_fullscreen", "set true", "set true"}));
}

TEST(ViewerFullscreen, NoWindow) {
  FakeCommandHost host;
  host.window.reset();
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), rejected("Окно недоступно"));
  // The missing window is reported before the saved flag is touched.
  EXPECT_EQ(*host.viewer.lock(), std::nullopt);
}

TEST(ViewerFullscreen, FailedQueryOrSetSavesNothing) {
  FakeCommandHost host;
  host.window->fail_query = "runtime error: gone";
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), rejected("runtime error: gone"));
  EXPECT_EQ(*host.viewer.lock(), std::nullopt);
  host.window->fail_query.clear();
  // Now the query works and the setter refuses. The flag is saved only after both succeed, so here
  // too nothing is kept.
  host.window->fail_set = "runtime error: refused";
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), rejected("runtime error: refused"));
  EXPECT_EQ(*host.viewer.lock(), std::nullopt);
}

TEST(ViewerFullscreen, FailedLeaveKeepsTheFlagSoARepeatRetries) {
  FakeCommandHost host;
  ASSERT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)), resolved(nullptr));
  host.window->fail_set = "runtime error: refused";
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(false)), rejected("runtime error: refused"));
  // If the flag were lost here, the next leave would find nothing saved, do nothing and strand the
  // window in fullscreen.
  EXPECT_EQ(*host.viewer.lock(), std::optional<bool>(false));
  host.window->fail_set.clear();
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(false)), resolved(nullptr));
  EXPECT_FALSE(host.window->fullscreen);
  EXPECT_EQ(*host.viewer.lock(), std::nullopt);
}

TEST(ViewerFullscreen, PoisonedLockAnswersItsText) {
  FakeCommandHost host;
  try {
    // The exception has to leave the scope while the guard is alive; that is what poisons the
    // lock.
    auto guard = host.viewer.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call_command(host, "desktop_screen_fullscreen", active(true)),
            rejected("poisoned lock: another task failed inside"));
  // The poisoned lock is detected before the window is queried or set.
  EXPECT_TRUE(host.window->calls.empty());
}

// Gives each test its own directory, named from the process id and the test's name, so tests
// running in parallel do not share files.
class IncomingRing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("quorvane-ring-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    // Two levels that do not exist yet, so a start has to create the parents as well.
    host_.cache_dir = dir_ / "nested" / "dev.quorvane.client";
  }
  void TearDown() override {
    // Errors are collected here and ignored: some tests never create the directory, and cleaning
    // up must not fail them.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::uint8_t> ring_file() {
    // A missing file reads as an empty vector, which then fails the comparison instead of
    // throwing.
    std::ifstream in(host_.cache_dir / "incoming-call.wav", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_;
  FakeCommandHost host_;
};

TEST_F(IncomingRing, StartWritesTheFileAndLoopsIt) {
  EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), resolved(true));
  auto wav = incoming_call_wav();
  EXPECT_EQ(ring_file(), std::vector<std::uint8_t>(wav.begin(), wav.end()));
  EXPECT_EQ(host_.ring.events(),
            (std::vector<std::string>{"start " + (host_.cache_dir / "incoming-call.wav").string()}));
}

TEST_F(IncomingRing, StartRewritesADamagedFile) {
  std::filesystem::create_directories(host_.cache_dir);
  std::ofstream(host_.cache_dir / "incoming-call.wav") << "garbage that is longer or shorter";
  EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), resolved(true));
  // The old content is much shorter than the WAV, so the full size shows that an existing file is
  // not reused.
  EXPECT_EQ(ring_file().size(), kIncomingCallWavSize);
}

TEST_F(IncomingRing, NoSoundOutputAnswersFalse) {
  host_.ring.output_available = false;
  EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), resolved(false));
}

TEST_F(IncomingRing, StopAnswersTrueEvenWhenNothingPlays) {
  EXPECT_EQ(call_command(host_, "incoming_ring", active(false)), resolved(true));
  // The stop is passed to the player without asking whether it is playing.
  EXPECT_EQ(host_.ring.events(), (std::vector<std::string>{"stop"}));
}

TEST_F(IncomingRing, CacheDirectoryFailurePassesTheShellsText) {
  host_.cache_dir_error = "unknown path";
  EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), rejected("unknown path"));
  // The start ended at the directory lookup, so the player was never called.
  EXPECT_TRUE(host_.ring.events().empty());
}

TEST_F(IncomingRing, UnwritableDirectoryAnswersTheSystemsTextAndPlaysNothing) {
  if (::geteuid() == 0) {
    // Root ignores permission bits; a file in the way of the directory fails for everyone.
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "nested") << "x";
    // Here creating the directory fails, because its parent is a plain file; the other branch
    // fails one step later, when the file is opened.
    EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), rejected("Not a directory"));
  } else {
    std::filesystem::create_directories(host_.cache_dir);
    // Without write permission the directory can be entered and still counts as existing, but no
    // file can be created in it.
    std::filesystem::permissions(host_.cache_dir,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(call_command(host_, "incoming_ring", active(true)), rejected("Permission denied"));
  }
  EXPECT_TRUE(host_.ring.events().empty());
}

// A stop sent after a start is never overtaken by it.
TEST_F(IncomingRing, StartsAndStopsRunInArrivalOrder) {
  std::vector<std::shared_ptr<std::promise<void>>> answered;
  // Even calls start and odd calls stop, sent without waiting for answers, so they can pile up
  // behind one another.
  for (int i = 0; i < 50; ++i) {
    auto done = std::make_shared<std::promise<void>>();
    answered.push_back(done);
    shell::Responder responder([done](bool, nlohmann::json) { done->set_value(); });
    ASSERT_TRUE(
        command_dispatcher(host_, CommandCall{"incoming_ring", active(i % 2 == 0), "main", ReplySlot(responder)}));
  }
  // Waits for every answer first; reading the events earlier could miss calls still in the queue.
  for (auto& done : answered) done->get_future().get();
  auto events = host_.ring.events();
  ASSERT_EQ(events.size(), 50u);
  // rfind with position 0 can match only at the front, so it gives 0 for the right prefix and npos
  // otherwise.
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].rfind(i % 2 == 0 ? "start" : "stop", 0), 0u) << i;
}

// Lowest byte first: 44 AC 00 00 in hex is 68 + 172 * 256 = 44100. The top byte is made unsigned
// before its shift, since a value of 128 or more would not fit a signed int.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::int16_t sample_at(std::span<const std::uint8_t> b, std::size_t i) {
  // Samples follow the 44-byte header, two bytes each, so sample 3 starts at byte 50. The cast
  // restores the sign: 65531 becomes -5.
  return static_cast<std::int16_t>(u16_at(b, 44 + 2 * i));
}
std::string tag_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(IncomingCallWav, HeaderFields) {
  auto wav = incoming_call_wav();
  // The 44-byte header plus 52,920 samples of two bytes.
  ASSERT_EQ(wav.size(), 105'884u);
  EXPECT_EQ(tag_at(wav, 0), "RIFF");
  // The RIFF size leaves out the first 8 bytes: 105,884 - 8.
  EXPECT_EQ(u32_at(wav, 4), 105'876u);
  EXPECT_EQ(tag_at(wav, 8), "WAVE");
  EXPECT_EQ(tag_at(wav, 12), "fmt ");
  EXPECT_EQ(u32_at(wav, 16), 16u);
  // Format 1 is plain PCM, and the next field says one channel.
  EXPECT_EQ(u16_at(wav, 20), 1);
  EXPECT_EQ(u16_at(wav, 22), 1);
  EXPECT_EQ(u32_at(wav, 24), 22'050u);
  // Bytes per second: 22,050 samples of two bytes each.
  EXPECT_EQ(u32_at(wav, 28), 44'100u);
  EXPECT_EQ(u16_at(wav, 32), 2);
  EXPECT_EQ(u16_at(wav, 34), 16);
  EXPECT_EQ(tag_at(wav, 36), "data");
  // 105,840 bytes are 52,920 samples, or 2.4 seconds at 22,050 per second.
  EXPECT_EQ(u32_at(wav, 40), 105'840u);
}

TEST(IncomingCallWav, SamplesAtTheCheckpoints) {
  auto wav = incoming_call_wav();
  const std::vector<int> start{0, 3, 13, 27, 45, 65, 84, 101, 112, 117};
  // The two bursts start half a second apart: 0.5 * 22,050 = 11,025.
  for (std::size_t burst : {0u, 11'025u}) {
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(sample_at(wav, burst + i), start[i]) << burst << " " << i;
    // A burst lasts 0.35 s, which is 7,717.5 samples, so 7,717 is the last index inside it and
    // 7,718 is already silent.
    EXPECT_EQ(sample_at(wav, burst + 7'716), -5);
    EXPECT_EQ(sample_at(wav, burst + 7'717), -1);
    EXPECT_EQ(sample_at(wav, burst + 7'718), 0);
  }
  int lo = 0, hi = 0;
  for (std::size_t i = 0; i < 52'920; ++i) {
    lo = std::min<int>(lo, sample_at(wav, i));
    hi = std::max<int>(hi, sample_at(wav, i));
  }
  EXPECT_EQ(hi, 6'340);
  EXPECT_EQ(lo, -6'340);
  // Silence is checked in both gaps: between the bursts, and from the second one to the end of the
  // data.
  for (std::size_t i = 7'718; i < 11'025; ++i) ASSERT_EQ(sample_at(wav, i), 0) << i;
  for (std::size_t i = 11'025 + 7'718; i < 52'920; ++i) ASSERT_EQ(sample_at(wav, i), 0) << i;
}

// An independent evaluation of the rule: every burst sample, and none near a half.
TEST(IncomingCallWav, EveryBurstSampleFollowsTheRule) {
  auto wav = incoming_call_wav();
  for (std::size_t i = 0; i < 7'718; ++i) {
    const double t = static_cast<double>(i) / 22'050.0;
    // Rises over the first 0.02 s (441 samples), holds at 1, then falls over the last 0.03 s; at t
    // = 0.335 it is 0.015 / 0.03 = 0.5.
    const double env = std::min({1.0, t / 0.02, (0.35 - t) / 0.03});
    // For i = 1 the envelope is about 0.00227 and the sines add up to about 0.435, giving 3.2,
    // which rounds to the 3 in the checkpoint list.
    const double v = 3'250.0 * env *
                     (std::sin(2 * std::numbers::pi * 660 * t) + std::sin(2 * std::numbers::pi * 880 * t));
    // A value almost exactly between two integers could round either way with tiny floating-point
    // differences. Ruling that out keeps the exact comparison below from depending on the last
    // bits of sin().
    ASSERT_GT(std::abs(std::abs(v - std::trunc(v)) - 0.5), 0.0001) << i;
    ASSERT_EQ(sample_at(wav, i), static_cast<int>(std::lround(v))) << i;
    ASSERT_EQ(sample_at(wav, 11'025 + i), sample_at(wav, i)) << i;
  }
}

}  // namespace
}  // namespace quorvane::commands
