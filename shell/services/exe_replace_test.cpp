#include "shell/services/exe_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::temp_dir;
using testing_support::write_bytes;
using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

// A program of this machine that ends with code 0; bytes after its last segment change nothing,
// so `tail` tells two such programs apart.
Bytes program(const std::string& tail = "") {
  Bytes bytes = file_bytes("/bin/true");
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The same program, changed in place: its name `from` becomes `to`.
Bytes program_naming(const std::string& from, const std::string& to) {
  std::string text = read_text("/bin/true");
  text.replace(text.find(from), from.size(), to);
  return Bytes(text.begin(), text.end());
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `step` in a child process and answers how the child ended: its code, or minus its signal.
int in_child(const std::function<void()>& step) {
  pid_t child = ::fork();
  if (child == 0) {
    step();
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct InstallProgram : ::testing::Test {
  void SetUp() override {
    dir = temp_dir("install");
    exe = dir / "quorvane";
    write_bytes(exe, program("old"));
    ::chmod(exe.c_str(), 0751);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, exe;
};

TEST_F(InstallProgram, ReplacesTheProgramKeepsItsModeAndKeepsTheOldOneBeside) {
  struct stat before {};
  ::stat(exe.c_str(), &before);
  auto status = install_program(exe, program("new"));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(file_bytes(exe), program("new"));
  struct stat after {};
  ::stat(exe.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file is renamed into place";
  EXPECT_EQ(replaced_program_path(exe), dir / "quorvane.old");
  EXPECT_EQ(file_bytes(dir / "quorvane.old"), program("old"));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane", "quorvane.old"}));

  // A second install keeps the program it replaces, not the first one's.
  ASSERT_TRUE(install_program(exe, program("newer")).ok());
  EXPECT_EQ(file_bytes(dir / "quorvane.old"), program("new"));
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"}));
}

TEST_F(InstallProgram, KeepsAProcessHoldingTheOldFileIntact) {
  FILE* running = std::fopen(exe.c_str(), "rb");
  ASSERT_TRUE(install_program(exe, program("new")).ok());
  Bytes held(file_bytes(dir / "quorvane.old").size());
  ASSERT_EQ(std::fread(held.data(), 1, held.size(), running), held.size());
  EXPECT_EQ(held, program("old"));
  std::fclose(running);
}

TEST_F(InstallProgram, NeverPutsInPlaceWhatCannotStartHere) {
  const std::string missing_loader = "/lib64/ld-linux-x86-64.so.X";
  const struct {
    const char* name;
    Bytes bytes;
    mode_t mode;
    std::string refusal;
  } rows[] = {
      {"no program", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, 0751,
       "the package is not a program (it has no ELF header)"},
      {"a library the loader cannot find", program_naming("libc.so.6", "libq.so.6"), 0751,
       "the new program cannot start: error while loading shared libraries: libq.so.6: cannot open shared object "
       "file: No such file or directory"},
      {"no such loader", program_naming("/lib64/ld-linux-x86-64.so.2", missing_loader), 0751,
       "the new program cannot start: its loader " + missing_loader + " cannot run (No such file or directory)"},
      {"no run bit", program("new"), 0644, "the new program may not run from " + dir.string() + ": Permission denied"},
  };
  for (const auto& row : rows) {
    ::chmod(exe.c_str(), row.mode);
    auto status = install_program(exe, row.bytes);
    ASSERT_FALSE(status.ok()) << row.name;
    EXPECT_EQ(status.error(), row.refusal) << row.name;
    EXPECT_EQ(file_bytes(exe), program("old")) << row.name;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"})) << row.name;
  }
}

TEST_F(InstallProgram, FailsWithoutATargetAndLeavesNothingBehind) {
  fs::remove(exe);
  EXPECT_FALSE(install_program(exe, program("new")).ok());
  EXPECT_TRUE(names_in(dir).empty());
  EXPECT_FALSE(install_program(dir, program("new")).ok()) << "a folder is no program file";
}

// Killed by the kernel inside the write (the file-size limit), the install leaves the old
// program whole in its place; the next start runs it and clears the half-written file.
TEST_F(InstallProgram, AKilledInstallLeavesTheOldProgramWhole) {
  Bytes large = program(std::string(4 << 20, 'x'));
  const int ended = in_child([&] {
    rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)install_program(exe, large);
  });
  EXPECT_EQ(ended, -SIGXFSZ);
  EXPECT_EQ(file_bytes(exe), program("old"));
  EXPECT_EQ(names_in(dir).size(), 2u) << "the half-written file is left beside";
  EXPECT_EQ(in_child([&] { ::execl(exe.c_str(), "quorvane", nullptr); }), 0);
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"}));
}

TEST_F(InstallProgram, ForgettingTouchesNothingButWhatAnInstallLeft) {
  for (const char* name : {"quorvane.old", ".quorvane.update-a1b2c3", "quorvane.conf", ".quorvane.updates"}) {
    write_bytes(dir / name, {'x'});
  }
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane", "quorvane.conf", ".quorvane.updates"}));
}

TEST(RestartProgram, StartsTheProgramInThisProcessOrPutsTheReplacedOneBack) {
  auto dir = temp_dir("restart");
  const fs::path exe = dir / "quorvane";
  const std::vector<std::string> args{"quorvane", "-c", "exit 7"};
  write_bytes(exe, file_bytes("/bin/sh"));
  ::chmod(exe.c_str(), 0755);
  EXPECT_EQ(in_child([&] { (void)restart_program(exe, args); }), 7) << "started with the arguments given";

  // What the old program started ends first, and none of its descriptors passes on: the new
  // program finds no child of its process and no descriptor 7.
  const std::vector<std::string> check{"quorvane", "-c",
                                       "read c < /proc/$$/task/$$/children; [ -z \"$c\" ] || exit 9; [ -e "
                                       "/proc/$$/fd/7 ] && exit 8; exit 7"};
  EXPECT_EQ(in_child([&] {
              if (::fork() == 0) {
                ::execl("/bin/sleep", "sleep", "60", nullptr);
                ::_exit(1);
              }
              ::dup2(::open("/dev/null", O_RDONLY), 7);
              (void)restart_program(exe, check);
            }),
            7);

  // The new program cannot start: the replaced one comes back in its place and starts.
  write_bytes(dir / "quorvane.old", file_bytes("/bin/sh"));
  ::chmod((dir / "quorvane.old").c_str(), 0755);
  write_bytes(exe, {'n', 'o', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'});
  EXPECT_EQ(in_child([&] { (void)restart_program(exe, args); }), 7);
  EXPECT_EQ(file_bytes(exe), file_bytes("/bin/sh"));
  EXPECT_FALSE(fs::exists(dir / "quorvane.old"));

  // Neither starts: the answer says why, and this process goes on.
  write_bytes(exe, {'n', 'o'});
  auto status = restart_program(exe, args);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "the new program " + exe.string() +
                                " cannot start (Exec format error), and the replaced one cannot be put back: No such "
                                "file or directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::shell::services
