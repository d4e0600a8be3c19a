#pragma once
// Whether a program file starts here, asked before it takes the running program's place: its
// loader finds every library it needs, and started in its check mode ("--version") it ends at
// once with code 0, printing the version of the release it came with, and leaves nothing
// running. The refusals read as
// the update section shows them, after "Не удалось установить обновление: ".
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/services/refusal.h"

namespace quorvane::shell::services {

// How long the check mode may take, loading every library included (about 40 ms here).
inline constexpr std::chrono::milliseconds kVersionCheckLimit{5000};

// Ends the trials that watch it at once, as if their time were up: for a program that ends while
// one runs. Any thread may stop it, once for all.
class TrialStop {
 public:
  TrialStop();
  ~TrialStop();
  TrialStop(const TrialStop&) = delete;
  TrialStop& operator=(const TrialStop&) = delete;
  void now();
  bool stopped() const { return stopped_; }
  // Readable once stopped.
  int watched() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> stopped_ = false;
};

// Each trial below runs below a keeper of its own, in a user and a PID namespace of their own
// where the system allows it (nothing of the trial can then signal, trace or outlive the
// keeper, and it may have at most 512 processes), else as a plain child of this program.

// Has `interpreter`, the program's loader, look for everything the program needs, as a start
// would, but without running any of it (`<loader> --list`).
std::optional<Refusal> loader_finds_everything(const std::string& interpreter, const std::filesystem::path& program,
                                               const TrialStop* stop = nullptr);

// Starts `program --version`, which must end with code 0 within `limit`, print `version` and a
// line end, nothing more, and leave no process running. It gets none of this program's
// descriptors, and nothing it started runs on after the check, nor after this program ends.
std::optional<Refusal> answers_version(const std::filesystem::path& program, const std::string& version,
                                       std::chrono::milliseconds limit = kVersionCheckLimit,
                                       const TrialStop* stop = nullptr);

// The line of /proc/<pid>/stat into `text`, at most `size` bytes: its length, 0 once the process
// is gone (also when it ends between the open and the read, which answers ESRCH). Safe in a
// process just forked: no allocation, no lock.
std::size_t read_process_stat(pid_t pid, char* text, std::size_t size);

}  // namespace quorvane::shell::services
