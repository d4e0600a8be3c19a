// The ring player against a real sound server (WithOutput, run under with_pulseaudio.sh) and
// against none at all (NoOutput).
#include "platform/qt_ring_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "commands/incoming_call_wav.h"

namespace quorvane::platform {
namespace {

std::filesystem::path write_ring_file() {
  auto path = std::filesystem::temp_directory_path() / ("quorvane-ring-test-" + std::to_string(::getpid()) + ".wav");
  auto wav = commands::incoming_call_wav();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return path;
}

// Streams the sound server plays right now.
int playing_streams() {
  std::FILE* pipe = ::popen("pactl list short sink-inputs", "r");
  if (!pipe) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
  ::pclose(pipe);
  return lines;
}

// The server creates and drops streams a moment after the player asked; wait for the count.
int settle_on(int expected) {
  int now = playing_streams();
  for (int i = 0; i < 200 && now != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = playing_streams();
  }
  return now;
}

TEST(WithOutput, LoopsUntilStoppedAndANewStartReplacesTheSound) {
  const auto wav = write_ring_file();
  QtRingPlayer player;
  ASSERT_TRUE(player.start_loop(wav));
  EXPECT_EQ(settle_on(1), 1);
  ASSERT_TRUE(player.start_loop(wav));
  EXPECT_EQ(settle_on(1), 1);
  player.stop();
  EXPECT_EQ(settle_on(0), 0);
  player.stop();  // nothing plays: no effect
  EXPECT_EQ(playing_streams(), 0);
  std::filesystem::remove(wav);
}

TEST(WithOutput, UnreadableFileDoesNotStart) {
  QtRingPlayer player;
  EXPECT_FALSE(player.start_loop("/nonexistent/incoming-call.wav"));
  EXPECT_EQ(settle_on(0), 0);
}

TEST(NoOutput, StartAnswersFalse) {
  const auto wav = write_ring_file();
  QtRingPlayer player;
  EXPECT_FALSE(player.start_loop(wav));
  player.stop();
  std::filesystem::remove(wav);
}

}  // namespace
}  // namespace quorvane::platform

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
