#include "shell/services/exe_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

using testing_support::read_text;
using testing_support::temp_dir;
using testing_support::write_bytes;

TEST(ReplaceExecutable, ReplacesContentKeepsModeLeavesNoTemporaryFile) {
  auto dir = temp_dir("replace");
  auto exe = dir / "quorvane";
  write_bytes(exe, {'o', 'l', 'd'});
  ::chmod(exe.c_str(), 0751);
  struct stat before {};
  ::stat(exe.c_str(), &before);

  auto status = replace_executable(exe, std::vector<std::uint8_t>{'n', 'e', 'w', '!'});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_text(exe), "new!");
  struct stat after {};
  ::stat(exe.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file is renamed into place";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(ReplaceExecutable, KeepsAProcessHoldingTheOldFileIntact) {
  auto dir = temp_dir("replace");
  auto exe = dir / "quorvane";
  write_bytes(exe, {'o', 'l', 'd'});
  FILE* running = std::fopen(exe.c_str(), "rb");
  ASSERT_TRUE(replace_executable(exe, std::vector<std::uint8_t>{'n', 'e', 'w'}).ok());
  char buf[4] = {};
  ASSERT_EQ(std::fread(buf, 1, 3, running), 3u);
  EXPECT_STREQ(buf, "old");
  std::fclose(running);
  std::filesystem::remove_all(dir);
}

TEST(ReplaceExecutable, FailsWithoutATargetAndLeavesNothingBehind) {
  auto dir = temp_dir("replace");
  EXPECT_FALSE(replace_executable(dir / "missing", std::vector<std::uint8_t>{'x'}).ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
  std::filesystem::remove_all(dir);
}

TEST(ReplaceExecutable, RefusesADirectory) {
  auto dir = temp_dir("replace");
  EXPECT_FALSE(replace_executable(dir, std::vector<std::uint8_t>{'x'}).ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::shell::services
