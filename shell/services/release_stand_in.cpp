// Test support: a program of this machine that plays a new release in its check mode:
// "--version" answers the version written after its end (test_release_version.h), or holds on
// for good while QUORVANE_STAND_IN_HOLDS is set (with its outputs closed first when it is
// "closed"). With QUORVANE_STAND_IN_DETACHES naming a file, it first starts a process in a
// session of its own, which starts QUORVANE_STAND_IN_MORE more (0 unless given), writes the
// pids of all these and of the program ("pid <n>" lines) and its descriptors ("fd <n> <target>" lines) to that file and
// holds on with them. Any other start ends with 0 at once.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/services/test_release_version.h"

namespace {

[[noreturn]] void hold() {
  for (;;) ::pause();
}

// In a session of its own, away from the program's group; the report is whole once the file has
// its name.
void detach(const char* report, int told) {
  std::string text = "pid " + std::to_string(::getppid()) + "\npid " + std::to_string(::getpid()) + "\n";
  ::setsid();
  const char* more = std::getenv("QUORVANE_STAND_IN_MORE");
  for (long n = more ? std::atol(more) : 0; n > 0; --n) {
    const pid_t child = ::fork();
    if (child == 0) hold();
    text += "pid " + std::to_string(child) + "\n";
  }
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
  if (const char* report = std::getenv("QUORVANE_STAND_IN_DETACHES")) {
    int written[2];
    if (::pipe(written) != 0) return 2;
    if (::fork() == 0) {
      ::close(written[0]);
      detach(report, written[1]);
    }
    ::close(written[1]);
    char byte;
    (void)::read(written[0], &byte, 1);
    ::close(written[0]);
  }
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
