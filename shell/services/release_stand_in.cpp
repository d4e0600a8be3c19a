// Test support: a program of this machine that plays a new release in its check mode:
// "--version" answers the version written after its end (test_release_version.h), or holds on
// for good while QUORVANE_STAND_IN_HOLDS is set (with its outputs closed first when it is
// "closed"). With QUORVANE_STAND_IN_DETACHES naming a file, it first starts a process in a
// session of its own, which starts QUORVANE_STAND_IN_MORE more (0 unless given), writes the
// pids of all these and of the program ("pid <n>" lines, as the system's own process list
// numbers them) and its descriptors ("fd <n> <target>" lines) to that file and holds on with
// them. QUORVANE_STAND_IN_TURNS has it turn on the process that started it once that file is
// written: "kill" and "stop" send it SIGKILL and SIGSTOP, "trace" has the detached process
// stop it with ptrace (before the file is written) and hold it so. Any other start ends with 0
// at once.
#include <dirent.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/services/test_release_version.h"

namespace {

[[noreturn]] void hold() {
  for (;;) ::pause();
}

bool turns(const char* how) {
  const char* turn = std::getenv("QUORVANE_STAND_IN_TURNS");
  return turn && std::strcmp(turn, how) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The numbers of the system's process list, which a process in a namespace of its own does not
// see as its own: this process's, its parent's and its children's.
std::string listed_self() { return std::to_string(std::atol(read_file("/proc/self/stat").c_str())); }

std::string listed_parent() {
  const std::string stat = read_file("/proc/self/stat");
  const auto close = stat.rfind(')');
  char state = 0;
  long parent = 0;
  if (close != std::string::npos) std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent);
  return std::to_string(parent);
}

std::string listed_children() {
  std::string lines;
  const std::string children = read_file("/proc/thread-self/children");
  for (std::size_t at = 0; at < children.size();) {
    const auto end = children.find(' ', at);
    lines += "pid " + children.substr(at, end - at) + "\n";
    at = end == std::string::npos ? children.size() : end + 1;
  }
  return lines;
}

// In a session of its own, away from the program's group; the report is whole once the file has
// its name.
void detach(const char* report, int told, pid_t starter) {
  std::string text = "pid " + listed_parent() + "\npid " + listed_self() + "\n";
  ::setsid();
  const char* more = std::getenv("QUORVANE_STAND_IN_MORE");
  for (long n = more ? std::atol(more) : 0; n > 0; --n) {
    if (::fork() == 0) hold();
  }
  text += listed_children();
  DIR* fds = ::opendir("/proc/self/fd");
  while (dirent* entry = fds ? ::readdir(fds) : nullptr) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == ::dirfd(fds) || fd == told) continue;
    char target[4096] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    (void)::readlink(link.c_str(), target, sizeof target - 1);
    text += "fd " + std::to_string(fd) + " " + target + "\n";
  }
  if (fds) ::closedir(fds);
  if (turns("trace")) (void)::ptrace(PTRACE_ATTACH, starter, nullptr, nullptr);
  const std::string partial = std::string(report) + ".part";
  if (FILE* out = std::fopen(partial.c_str(), "w")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
    std::rename(partial.c_str(), report);
  }
  (void)::write(told, "x", 1);
  ::close(told);
  hold();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return 0;
  const pid_t starter = ::getppid();
  if (const char* report = std::getenv("QUORVANE_STAND_IN_DETACHES")) {
    int written[2];
    if (::pipe(written) != 0) return 2;
    if (::fork() == 0) {
      ::close(written[0]);
      detach(report, written[1], starter);
    }
    ::close(written[1]);
    char byte;
    (void)::read(written[0], &byte, 1);
    ::close(written[0]);
  }
  if (turns("kill")) ::kill(starter, SIGKILL);
  if (turns("stop")) ::kill(starter, SIGSTOP);
  if (const char* holds = std::getenv("QUORVANE_STAND_IN_HOLDS")) {
    if (std::strcmp(holds, "closed") == 0) {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    }
    hold();
  }
  const auto version = quorvane::shell::services::testing_support::version_after_end();
  std::printf("%s\n", version ? version->c_str() : "");
  return 0;
}
