#include "shell/services/exe_replace.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "shell/services/program_checks.h"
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

// A new release of this program that answers "--version" with `version`, changed by `change`.
Bytes release(const std::string& version = "0.3.0", const std::function<void(Bytes&)>& change = {}) {
  Bytes bytes = file_bytes(QUORVANE_RELEASE_STAND_IN);
  if (change) change(bytes);
  const std::string tail = "\nQuorvane " + version + "\n";
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Writes `to` over the first `from` in the program's bytes, padded with zeros to its length.
std::function<void(Bytes&)> naming(const std::string& from, const std::string& to) {
  return [from, to](Bytes& bytes) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    std::string padded = to;
    padded.resize(std::max(to.size(), from.size()), '\0');
    std::copy(padded.begin(), padded.end(), at);
  };
}

Elf64_Phdr* segment_of(Bytes& bytes, std::uint32_t type) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    auto* segment = reinterpret_cast<Elf64_Phdr*>(bytes.data() + header.e_phoff + i * header.e_phentsize);
    if (segment->p_type == type) return segment;
  }
  return nullptr;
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

  // `bytes` in a package file beside the program, as a download leaves them.
  std::unique_ptr<PackageFile> downloaded(const Bytes& bytes) {
    auto created = PackageFile::create(exe);
    if (auto* refusal = std::get_if<Refusal>(&created)) ADD_FAILURE() << refusal->detail;
    auto file = std::move(std::get<std::unique_ptr<PackageFile>>(created));
    EXPECT_FALSE(file->append(bytes));
    EXPECT_EQ(file->size(), bytes.size());
    EXPECT_FALSE(file->complete());
    return file;
  }
  fs::path dir, exe;
};

TEST_F(InstallProgram, ReplacesTheProgramKeepsItsModeAndKeepsTheOldOneBeside) {
  struct stat before {};
  ::stat(exe.c_str(), &before);
  auto package = downloaded(release());
  EXPECT_EQ(package->path().parent_path(), dir);
  EXPECT_EQ(package->path().filename().string().rfind(".quorvane.update-", 0), 0u);
  auto refusal = install_program(exe, *package, {"0.3.0"});
  ASSERT_FALSE(refusal) << refusal->detail;
  EXPECT_EQ(file_bytes(exe), release());
  struct stat after {};
  ::stat(exe.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file is renamed into place";
  EXPECT_EQ(replaced_program_path(exe), dir / "quorvane.old");
  EXPECT_EQ(file_bytes(dir / "quorvane.old"), program("old"));
  package.reset();
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane", "quorvane.old"})) << "the package is the program now";

  // A second install keeps the program it replaces, not the first one's.
  package = downloaded(release("0.3.1"));
  ASSERT_FALSE(install_program(exe, *package, {"0.3.1"}));
  EXPECT_EQ(file_bytes(dir / "quorvane.old"), release());
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"}));
}

TEST_F(InstallProgram, KeepsAProcessHoldingTheOldFileIntact) {
  FILE* running = std::fopen(exe.c_str(), "rb");
  auto package = downloaded(release());
  ASSERT_FALSE(install_program(exe, *package, {"0.3.0"}));
  Bytes held(file_bytes(dir / "quorvane.old").size());
  ASSERT_EQ(std::fread(held.data(), 1, held.size(), running), held.size());
  EXPECT_EQ(held, program("old"));
  std::fclose(running);
}

// Each refusal says in the user's words why, and in the system's what it met; the program stays
// and so does the package, until its update goes.
TEST_F(InstallProgram, NeverPutsInPlaceWhatCannotStartHere) {
  const std::string own_loader = "/lib64/ld-linux-x86-64.so.2";
  const std::string missing_loader = "/lib64/ld-linux-x86-64.so.X";
  const std::string not_a_program = "в пакете нет программы для этой системы";
  const std::string other_system = "программа из пакета собрана не для этой системы";
  const auto crash = [](Bytes& b) {
    // Its entry point lies far outside what the loader maps: the first instruction faults.
    const std::uint64_t entry = 0x100000000000;
    std::memcpy(b.data() + offsetof(Elf64_Ehdr, e_entry), &entry, sizeof entry);
  };
  const struct {
    const char* name;
    Bytes bytes;
    mode_t mode;
    std::string text, detail;
  } rows[] = {
      {"no program", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, 0751, not_a_program,
       "the package is not a program (it has no ELF header)"},
      {"a shared library", file_bytes("/lib/x86_64-linux-gnu/libz.so.1"), 0751, not_a_program,
       "the package is not a program (a shared library)"},
      {"a loader of /usr/bin/true", release("0.3.0", naming(own_loader, "/usr/bin/true")), 0751, other_system,
       "the new program names the loader /usr/bin/true, this program the loader " + own_loader},
      {"a loader that is not there", release("0.3.0", naming(own_loader, missing_loader)), 0751, other_system,
       "the new program names the loader " + missing_loader + ", this program the loader " + own_loader},
      {"no loader", release("0.3.0", [](Bytes& b) { segment_of(b, PT_INTERP)->p_type = PT_NULL; }), 0751, other_system,
       "the new program names no loader, this program the loader " + own_loader},
      {"a library the loader cannot find", release("0.3.0", naming("libc.so.6", "libq.so.6")), 0751,
       "программе из пакета не хватает библиотеки libq.so.6",
       "the new program cannot start: error while loading shared libraries: libq.so.6: cannot open shared object "
       "file: No such file or directory"},
      {"no run bit", release(), 0644, "из папки программы запрещено запускать программы",
       "the new program may not run from " + dir.string() + ": Permission denied"},
      {"a crash at the start", release("0.3.0", crash), 0751,
       "программа из пакета аварийно завершилась при пробном запуске",
       "the new program, started with --version, ended with signal 11 (Segmentation fault)"},
      {"another version", release("0.2.9"), 0751, "программа из пакета сообщает версию 0.2.9, а выпуск — 0.3.0",
       "the new program, started with --version, answered the version 0.2.9, the release names 0.3.0"},
      {"no version", file_bytes(QUORVANE_RELEASE_STAND_IN), 0751, "программа из пакета не сообщила свою версию",
       "the new program, started with --version, did not answer the version 0.3.0 alone"},
  };
  for (const auto& row : rows) {
    ::chmod(exe.c_str(), row.mode);
    auto package = downloaded(row.bytes);
    auto refusal = install_program(exe, *package, {"0.3.0"});
    ASSERT_TRUE(refusal) << row.name;
    EXPECT_EQ(refusal->text, row.text) << row.name;
    EXPECT_EQ(refusal->detail, row.detail) << row.name;
    EXPECT_EQ(file_bytes(exe), program("old")) << row.name;
    EXPECT_EQ(file_bytes(package->path()), row.bytes) << row.name;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane", package->path().filename().string()})) << row.name;
    package.reset();
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"})) << row.name;
  }
}

// Holding on with its outputs open, or after it closed them.
TEST_F(InstallProgram, ANewProgramThatDoesNotAnswerInTimeIsEndedAndRefused) {
  for (const char* holds : {"open", "closed"}) {
    ::setenv("QUORVANE_STAND_IN_HOLDS", holds, 1);
    auto package = downloaded(release());
    const auto started = std::chrono::steady_clock::now();
    auto refusal = install_program(exe, *package, {"0.3.0", std::chrono::milliseconds(300)});
    ::unsetenv("QUORVANE_STAND_IN_HOLDS");
    ASSERT_TRUE(refusal) << holds;
    EXPECT_EQ(refusal->text, "программа из пакета не ответила при пробном запуске за 0,3 с") << holds;
    EXPECT_EQ(refusal->detail, "the new program, started with --version, did not end within 300 ms") << holds;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << holds;
    EXPECT_EQ(file_bytes(exe), program("old")) << holds;
  }
}

// Clock ticks since boot, as a process's start is counted in its /proc stat.
unsigned long long ticks_since_boot(std::chrono::nanoseconds ago = {}) {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - ago;
  return static_cast<unsigned long long>(since.count()) * static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)) /
         1'000'000'000ULL;
}

// What the stand-in's detached process wrote: the pids of the trial's processes, the
// descriptors it was handed, and when it wrote them (clock ticks since boot).
struct DetachedReport {
  std::vector<pid_t> pids;
  std::map<int, std::string> fds;
  unsigned long long written = 0;
};

DetachedReport detached_report(const fs::path& file) {
  DetachedReport report;
  const auto age = fs::file_time_type::clock::now() - fs::last_write_time(file);
  report.written = ticks_since_boot(std::chrono::duration_cast<std::chrono::nanoseconds>(age));
  std::istringstream lines(read_text(file));
  for (std::string word; lines >> word;) {
    if (word == "pid") {
      pid_t pid = 0;
      lines >> pid;
      report.pids.push_back(pid);
    } else if (word == "fd") {
      int fd = 0;
      std::string target;
      lines >> fd;
      std::getline(lines >> std::ws, target);
      report.fds[fd] = target;
    }
  }
  return report;
}

// Whether a process of the report runs, not only waits to be collected. A pid whose process
// started after the report was written is another's that took the number once it was free (the
// system's numbers wrap at 32768 here).
bool still_runs(pid_t pid, const DetachedReport& report) {
  char buffer[4096];
  const std::size_t got = read_process_stat(pid, buffer, sizeof buffer);
  if (got == 0) return false;
  const std::string stat(buffer, got);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return false;
  // After the name: the state, then the start is the twentieth field.
  std::istringstream fields(stat.substr(close + 1));
  std::string state, field;
  fields >> state;
  for (int n = 2; n < 20; ++n) fields >> field;
  unsigned long long started = 0;
  if (!(fields >> started)) return false;
  return state != "Z" && started <= report.written + 1;
}

// Ends a process of the report that a failed row leaves running, and no other.
void end_if_left(pid_t pid, const DetachedReport& report) {
  if (still_runs(pid, report)) ::kill(pid, SIGKILL);
}

// A trial whose program starts processes in a session of their own, which hold on to what they
// were given: it is refused, nothing it started runs on, and it was given none of this
// program's descriptors (the web engine's profile files and sockets, here a file and a socket
// opened without close-on-exec).
TEST_F(InstallProgram, ATrialThatLeavesProcessesIsRefusedEndedAndHandedNoDescriptor) {
  const int held_file = ::open((dir / "LOCK").c_str(), O_RDWR | O_CREAT, 0600);
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ::setenv("QUORVANE_STAND_IN_DETACHES", (dir / "report").c_str(), 1);
  ::setenv("QUORVANE_STAND_IN_MORE", "3", 1);
  auto package = downloaded(release());
  auto refusal = install_program(exe, *package, {"0.3.0"});
  ::unsetenv("QUORVANE_STAND_IN_DETACHES");
  ::unsetenv("QUORVANE_STAND_IN_MORE");
  ::close(held_file);
  ::close(sockets[0]);
  ::close(sockets[1]);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "программа из пакета оставила после пробного запуска работающие процессы");
  EXPECT_EQ(refusal->detail, "the new program, started with --version, ended, but left processes running");
  EXPECT_EQ(file_bytes(exe), program("old"));
  const DetachedReport report = detached_report(dir / "report");
  ASSERT_EQ(report.pids.size(), 5u) << "the program, the detached process and three more";
  for (pid_t pid : report.pids) {
    EXPECT_FALSE(still_runs(pid, report)) << pid;
    end_if_left(pid, report);
  }
  std::set<int> handed;
  for (const auto& [fd, target] : report.fds) handed.insert(fd);
  EXPECT_EQ(handed, (std::set<int>{0, 1, 2})) << testing::PrintToString(report.fds);
  EXPECT_EQ(report.fds.at(0), "/dev/null");
}

// Whether this system lets this user start a process in a user and a PID namespace of its own,
// as the trial's keeper is started where it can: without them a trial can turn on its keeper.
bool trial_namespaces_allowed() {
  clone_args args{};
  args.flags = CLONE_NEWUSER | CLONE_NEWPID;
  args.exit_signal = SIGCHLD;
  const pid_t child = pid_t(::syscall(SYS_clone3, &args, sizeof args));
  if (child == 0) ::_exit(0);
  if (child < 0) return false;
  ::waitpid(child, nullptr, 0);
  return true;
}

// A trial that turns on the process keeping it (kills it, stops it, or stops it with ptrace and
// holds it so) and then ends: it is refused once it has ended, not at its limit, and nothing it
// started runs on.
TEST_F(InstallProgram, ATrialThatTurnsOnItsKeeperLeavesNothingRunning) {
  if (!trial_namespaces_allowed()) GTEST_SKIP() << "this system gives the trial no namespaces of its own";
  const auto limit = std::chrono::seconds(3);
  for (const char* turn : {"kill", "stop", "trace"}) {
    SCOPED_TRACE(turn);
    const fs::path report_file = dir / "report";
    fs::remove(report_file);
    ::setenv("QUORVANE_STAND_IN_DETACHES", report_file.c_str(), 1);
    ::setenv("QUORVANE_STAND_IN_TURNS", turn, 1);
    auto package = downloaded(release());
    // Should the install wait on, the trial's processes end after a while: the row then fails
    // rather than hangs.
    std::atomic<bool> answered = false;
    std::thread watchdog([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!answered && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (answered || !fs::exists(report_file)) return;
      const DetachedReport left = detached_report(report_file);
      for (pid_t pid : left.pids) end_if_left(pid, left);
    });
    const auto started = std::chrono::steady_clock::now();
    auto refusal = install_program(exe, *package, {"0.3.0", limit});
    const auto took = std::chrono::steady_clock::now() - started;
    answered = true;
    watchdog.join();
    ::unsetenv("QUORVANE_STAND_IN_DETACHES");
    ::unsetenv("QUORVANE_STAND_IN_TURNS");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, "программа из пакета оставила после пробного запуска работающие процессы");
    EXPECT_LT(took, limit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(file_bytes(exe), program("old"));
    const DetachedReport report = detached_report(report_file);
    ASSERT_EQ(report.pids.size(), 2u) << "the program and its detached process";
    for (pid_t pid : report.pids) {
      EXPECT_FALSE(still_runs(pid, report)) << pid;
      end_if_left(pid, report);
    }
  }
}

// This program ended while the trial runs, killed with SIGKILL, or with its process group ended
// as a terminal's Control+C or hang-up does, or as a kill -9 of every process of the program
// does: everything the trial started ends all the same.
TEST_F(InstallProgram, ATrialEndsWithThisProgramKilledMidway) {
  for (const auto& [signal, group] : {std::pair{SIGKILL, false}, {SIGINT, true}, {SIGHUP, true}, {SIGKILL, true}}) {
    SCOPED_TRACE(std::string(::strsignal(signal)) + (group ? " to the group" : ""));
    // Only a keeper first in its namespace takes the trial with it when it is killed.
    if (signal == SIGKILL && group && !trial_namespaces_allowed()) continue;
    const fs::path report_file = dir / "report";
    fs::remove(report_file);
    const pid_t host = ::fork();
    if (host == 0) {
      ::setpgid(0, 0);
      ::setenv("QUORVANE_STAND_IN_DETACHES", report_file.c_str(), 1);
      ::setenv("QUORVANE_STAND_IN_MORE", "300", 1);
      ::setenv("QUORVANE_STAND_IN_HOLDS", "open", 1);
      auto package = downloaded(release());
      (void)install_program(exe, *package, {"0.3.0", std::chrono::minutes(10)});
      ::_exit(3);
    }
    ::setpgid(host, host);
    while (!fs::exists(report_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(group ? -host : host, signal);
    ::waitpid(host, nullptr, 0);
    const DetachedReport report = detached_report(report_file);
    ASSERT_EQ(report.pids.size(), 302u);
    // Generous: a test that fails here leaves them running otherwise.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t pid : report.pids) {
      while (still_runs(pid, report) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_FALSE(still_runs(pid, report)) << pid;
      end_if_left(pid, report);
    }
  }
}

TEST_F(InstallProgram, FailsWithoutATargetAndLeavesNothingBehind) {
  auto package = downloaded(release());
  fs::remove(exe);
  auto refusal = install_program(exe, *package, {"0.3.0"});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "не удалось заменить программу: файл или папка не найдены");
  package.reset();
  EXPECT_TRUE(names_in(dir).empty());
  fs::create_directory(exe);
  package = downloaded(release());
  EXPECT_TRUE(install_program(exe, *package, {"0.3.0"})) << "a folder is no program file";
}

// Killed by the kernel inside a write of the download (the file-size limit), the old program
// stays whole in its place; the next start runs it and clears the half-written file.
TEST_F(InstallProgram, AKilledDownloadLeavesTheOldProgramWhole) {
  Bytes large = release(std::string(4 << 20, 'x'));
  const int ended = in_child([&] {
    rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto created = PackageFile::create(exe);
    (void)std::get<std::unique_ptr<PackageFile>>(created)->append(large);
  });
  EXPECT_EQ(ended, -SIGXFSZ);
  EXPECT_EQ(file_bytes(exe), program("old"));
  EXPECT_EQ(names_in(dir).size(), 2u) << "the half-written file is left beside";
  EXPECT_EQ(in_child([&] { ::execl(exe.c_str(), "quorvane", nullptr); }), 0);
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"quorvane"}));
}

TEST_F(InstallProgram, APackageFileThatCannotBeMadeSaysSo) {
  const fs::path nowhere = dir / "gone" / "quorvane";
  auto created = PackageFile::create(nowhere);
  auto* refusal = std::get_if<Refusal>(&created);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "не удалось сохранить пакет обновления рядом с программой: файл или папка не найдены");
  EXPECT_EQ(refusal->detail,
            "cannot create a file in " + nowhere.parent_path().string() + ": No such file or directory");
}

// Only files of its own: not a link of such a name (nor its target), not a folder.
TEST_F(InstallProgram, ForgettingTouchesNothingButWhatAnInstallLeft) {
  for (const char* name : {"quorvane.old", ".quorvane.update-a1b2c3", "quorvane.conf", ".quorvane.updates"}) {
    write_bytes(dir / name, {'x'});
  }
  const fs::path outside = temp_dir("outside");
  write_bytes(outside / "precious", {'k'});
  fs::create_symlink(outside / "precious", dir / ".quorvane.update-l1nk00");
  fs::create_directory(dir / ".quorvane.update-d1r000");
  // The packages of another running instance of the same program file, one still on its way.
  auto arriving = std::get<std::unique_ptr<PackageFile>>(PackageFile::create(exe));
  auto checked = downloaded(release());
  forget_replaced_program(exe);
  EXPECT_EQ(names_in(dir),
            (std::set<std::string>{"quorvane", "quorvane.conf", ".quorvane.updates", ".quorvane.update-l1nk00",
                                   ".quorvane.update-d1r000", arriving->path().filename().string(),
                                   checked->path().filename().string()}));
  EXPECT_EQ(file_bytes(outside / "precious"), Bytes{'k'});
  EXPECT_FALSE(install_program(exe, *checked, {"0.3.0"})) << "the other instance's install goes on";
  fs::remove_all(outside);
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

  // A helper's own helpers end too (the engine's renderers are its zygote's children): one that
  // outlives its parent's end is gone, or only waits to be collected, once the new program runs.
  const fs::path grandchild = dir / "grandchild";
  const std::vector<std::string> check_below{"quorvane", "-c",
                                             "s=$(cut -d' ' -f3 /proc/$(cat " + grandchild.string() +
                                                 ")/stat 2>/dev/null); [ -z \"$s\" ] || [ \"$s\" = Z ] "
                                                 "|| exit 6; exit 7"};
  EXPECT_EQ(in_child([&] {
              if (::fork() == 0) {
                const std::string script = "sleep 60 & echo $! > " + grandchild.string() + "; wait";
                ::execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
                ::_exit(1);
              }
              while (!fs::exists(grandchild) || fs::file_size(grandchild) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              (void)restart_program(exe, check_below);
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
