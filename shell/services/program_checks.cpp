#include "shell/services/program_checks.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace quorvane::shell::services {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReportLimit = 4096;

struct Outcome {
  int spawn_error = 0;  // errno of a program that could not be started
  bool timed_out = false;
  int status = 0;  // waitpid's
  std::string out, err;
};

// Runs `argv` once, in a process group of its own, with nothing to read and its two outputs
// kept (their first 4 KiB); past `limit` the group is killed.
Outcome run_once(std::vector<std::string> argv, std::chrono::milliseconds limit) {
  Outcome outcome;
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    outcome.spawn_error = errno;
    return outcome;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    outcome.spawn_error = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  pid_t pid = 0;
  outcome.spawn_error = ::posix_spawn(&pid, words[0], &actions, &attributes, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (outcome.spawn_error != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return outcome;
  }

  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      outcome.timed_out = true;
      break;
    }
    const int ready = ::poll(fds, 2, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[1024];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else if (texts[i]->size() < kReportLimit) {
        texts[i]->append(buffer, std::size_t(n));
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  // Its outputs closed, it still has until the deadline to end.
  while (!outcome.timed_out) {
    const pid_t ended = ::waitpid(pid, &outcome.status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline) {
      outcome.timed_out = true;
      break;
    }
    ::usleep(5000);
  }
  // Whatever it started goes with it.
  if (outcome.timed_out) {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {
    }
  }
  ::kill(-pid, SIGKILL);
  return outcome;
}

std::string without_line_ends(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The loader's own words for what it missed: its last line, without the program's path.
std::string loader_reason(const std::string& report, const std::string& program) {
  std::string line = without_line_ends(report);
  if (auto end = line.rfind('\n'); end != std::string::npos) line.erase(0, end + 1);
  if (line.rfind(program + ": ", 0) == 0) line.erase(0, program.size() + 2);
  return line;
}

// "libq.so.6" out of the loader's "error while loading shared libraries: libq.so.6: cannot
// open shared object file: ...", nothing for any other complaint.
std::optional<std::string> missing_library(const std::string& reason) {
  constexpr std::string_view lead = "error while loading shared libraries: ";
  const auto at = reason.find(lead);
  if (at == std::string::npos || reason.find("cannot open shared object file") == std::string::npos) {
    return std::nullopt;
  }
  const auto start = at + lead.size();
  const auto end = reason.find(':', start);
  if (end == std::string::npos || end == start) return std::nullopt;
  return reason.substr(start, end - start);
}

bool printable_line(const std::string& text) {
  if (text.empty() || text.size() > 40) return false;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string seconds(std::chrono::milliseconds limit) {
  const auto whole = limit.count() / 1000, tenths = limit.count() % 1000 / 100;
  return std::to_string(whole) + (tenths ? "," + std::to_string(tenths) : "") + " с";
}

}  // namespace

std::optional<Refusal> loader_finds_everything(const std::string& interpreter, const std::filesystem::path& program) {
  const Outcome run = run_once({interpreter, "--list", program.string()}, kVersionCheckLimit);
  const std::string loader = "its loader " + interpreter;
  if (run.spawn_error != 0) {
    return Refusal{"системный загрузчик программ не запускается",
                   "the new program cannot start: " + loader + " cannot run (" + std::strerror(run.spawn_error) + ")"};
  }
  if (!run.timed_out && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) return std::nullopt;
  std::string reason = run.timed_out ? loader + " did not answer" : loader_reason(run.err, program.string());
  if (reason.empty()) reason = loader + " refused it";
  if (auto library = missing_library(reason)) {
    return Refusal{"программе из пакета не хватает библиотеки " + *library, "the new program cannot start: " + reason};
  }
  return Refusal{"системный загрузчик не может подготовить программу из пакета к запуску",
                 "the new program cannot start: " + reason};
}

std::optional<Refusal> answers_version(const std::filesystem::path& program, const std::string& version,
                                       std::chrono::milliseconds limit) {
  const Outcome run = run_once({program.string(), "--version"}, limit);
  const std::string asked = "the new program, started with --version, ";
  const std::string said = run.err.empty() ? "" : " (it wrote: " + without_line_ends(run.err) + ")";
  if (run.spawn_error != 0) {
    return Refusal{"программа из пакета не запускается",
                   "the new program cannot start (" + std::string(std::strerror(run.spawn_error)) + ")"};
  }
  if (run.timed_out) {
    return Refusal{"программа из пакета не ответила при пробном запуске за " + seconds(limit),
                   asked + "did not end within " + std::to_string(limit.count()) + " ms" + said};
  }
  if (WIFSIGNALED(run.status)) {
    const int signal = WTERMSIG(run.status);
    return Refusal{"программа из пакета аварийно завершилась при пробном запуске",
                   asked + "ended with signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")" + said};
  }
  const int code = WEXITSTATUS(run.status);
  if (code != 0) {
    return Refusal{"программа из пакета не прошла пробный запуск (код завершения " + std::to_string(code) + ")",
                   asked + "ended with code " + std::to_string(code) + said};
  }
  if (run.out == version + "\n") return std::nullopt;
  const std::string answer = without_line_ends(run.out);
  if (printable_line(answer) && run.out == answer + "\n") {
    return Refusal{"программа из пакета сообщает версию " + answer + ", а выпуск — " + version,
                   asked + "answered the version " + answer + ", the release names " + version};
  }
  return Refusal{"программа из пакета не сообщила свою версию",
                 asked + "did not answer the version " + version + " alone"};
}

}  // namespace quorvane::shell::services
