#include "shell/services/program_checks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace quorvane::shell::services {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReportLimit = 4096;
// How long the keeper may take to end what the trial started once its time is up.
constexpr std::chrono::seconds kSweepLimit{5};

struct Outcome {
  int spawn_error = 0;  // errno of a program that could not be started
  bool timed_out = false;
  bool left_running = false;  // it ended, but something it started still ran
  int status = 0;             // waitpid's
  std::string out, err;
};

// What the keeper tells when it is done: everything the trial started has ended by then.
struct KeeperReport {
  int exec_error = 0;
  int ended = 0;  // the program ended by itself
  int status = 0;
  int left_running = 0;
};

// ---- The keeper. It is forked from a program with threads, so until it ends it makes only
// async-signal-safe calls: no allocation, no locks.

void close_all_but(std::initializer_list<int> kept) {
  unsigned from = 0;
  for (;;) {
    unsigned next = ~0U;
    for (int fd : kept) {
      if (fd >= 0 && unsigned(fd) >= from && unsigned(fd) < next) next = unsigned(fd);
    }
    if (next > from) ::close_range(from, next == ~0U ? ~0U : next - 1, 0);
    if (next == ~0U) return;
    from = next + 1;
  }
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= std::size_t(n);
  }
  return true;
}

// "/proc/<pid>/stat" into `path`.
void stat_path(pid_t pid, char (&path)[32]) {
  char digits[16];
  int n = 0;
  for (unsigned v = unsigned(pid); v > 0 || n == 0; v /= 10) digits[n++] = char('0' + v % 10);
  char* at = path;
  for (const char* c = "/proc/"; *c;) *at++ = *c++;
  while (n > 0) *at++ = digits[--n];
  for (const char* c = "/stat"; *c;) *at++ = *c++;
  *at = '\0';
}

// Whether `pid` still runs: it exists and has not ended (a zombie waits only to be collected).
bool runs(pid_t pid) {
  char path[32];
  stat_path(pid, path);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  // The state follows the command name's closing bracket, the last one in the line.
  for (ssize_t i = n - 1; i > 0; --i) {
    if (text[i] == ')') return i + 2 < n && text[i + 2] != 'Z';
  }
  return false;
}

// Kills every child of the keeper (as the subreaper, those of the trial's processes whose
// parents ended are its own too) and collects them, until none is left; whether any of them,
// `program` apart, still ran. `status` gets the program's end if it comes now.
bool end_every_child(pid_t program, bool& program_ended, int& status) {
  static char list[1 << 16];
  bool others = false;
  ::kill(-program, SIGKILL);
  for (;;) {
    const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    std::size_t size = 0;
    if (fd >= 0) {
      for (ssize_t n; size < sizeof list && (n = ::read(fd, list + size, sizeof list - size)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        size += std::size_t(n);
      }
      ::close(fd);
    }
    pid_t pid = 0;
    for (std::size_t i = 0; i <= size; ++i) {
      if (i < size && list[i] >= '0' && list[i] <= '9') {
        pid = pid * 10 + (list[i] - '0');
        continue;
      }
      if (pid > 0) {
        if (pid != program && runs(pid)) others = true;
        ::kill(pid, SIGKILL);
      }
      pid = 0;
    }
    int ended = 0;
    const pid_t gone = ::waitpid(-1, &ended, 0);
    if (gone < 0 && errno == EINTR) continue;
    if (gone < 0) return others;  // no child left
    if (gone == program && !program_ended) {
      program_ended = true;
      status = ended;
    }
  }
}

// The signals that end a program from a terminal (Control+C, a hang-up) or by its name: they
// reach the keeper with this program's group or name, and the keeper ends only by the lifeline.
constexpr int kEndSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

[[noreturn]] void keeper(const char* path, char* const* argv, int lifeline, int report, int out, int err) {
  // The host's handlers (its end signals write to its own pipe) are not the keeper's.
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) ::signal(number, SIG_DFL);
  }
  for (int number : kEndSignals) ::signal(number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of this program passes on: no file of its profile, none of its sockets.
  close_all_but({lifeline, report, out, err});
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) ::_exit(1);
  KeeperReport done;
  // _Fork, not fork: the host may have held a lock of the C library (its allocator's among them) at
  // the keeper's fork, which fork's own handlers would then wait for without end.
  const pid_t program = ::_Fork();
  if (program == 0) {
    for (int number : kEndSignals) ::signal(number, SIG_DFL);
    ::setpgid(0, 0);
    // Should the keeper be killed, the program does not run on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDONLY);
    const int high_out = ::fcntl(out, F_DUPFD, 10), high_err = ::fcntl(err, F_DUPFD, 10);
    const int high_exec = ::fcntl(exec_pipe[1], F_DUPFD_CLOEXEC, 10);
    if (null < 0 || high_out < 0 || high_err < 0 || high_exec < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
        ::dup2(high_out, STDOUT_FILENO) < 0 || ::dup2(high_err, STDERR_FILENO) < 0 ||
        ::dup3(high_exec, 3, O_CLOEXEC) < 0) {
      ::_exit(127);
    }
    ::close_range(4, ~0U, 0);
    ::execve(path, argv, environ);
    const int error = errno;
    write_all(3, &error, sizeof error);
    ::_exit(127);
  }
  ::close(exec_pipe[1]);
  ::close(out);
  ::close(err);
  if (program < 0) {
    done.exec_error = errno;
    write_all(report, &done, sizeof done);
    ::_exit(0);
  }
  ::setpgid(program, program);
  while (::read(exec_pipe[0], &done.exec_error, sizeof done.exec_error) < 0 && errno == EINTR) {
  }
  ::close(exec_pipe[0]);
  // Until the program ends, or this program closes the lifeline (time is up) or ends itself.
  bool ended = false;
  while (!ended) {
    pollfd life{lifeline, POLLIN, 0};
    if (::poll(&life, 1, 5) > 0) break;
    ended = ::waitpid(program, &done.status, WNOHANG) == program;
  }
  done.ended = ended ? 1 : 0;
  done.left_running = end_every_child(program, ended, done.status) ? 1 : 0;
  ::signal(SIGPIPE, SIG_IGN);
  write_all(report, &done, sizeof done);
  ::_exit(0);
}

// ---- This program's side.

struct Pipe {
  int read = -1, write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_read() { read = close_fd(read); }
  void close_write() { write = close_fd(write); }
  ~Pipe() {
    close_read();
    close_write();
  }
  static int close_fd(int fd) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
};

// Runs `argv` once, with nothing to read and its two outputs kept (their first 4 KiB), below a
// keeper of its own: past `limit`, or should this program end meanwhile, the keeper ends it, and
// once it has ended, whatever it started still running, however it detached (a group or a
// session of its own, a parent that ended).
Outcome run_once(std::vector<std::string> argv, std::chrono::milliseconds limit) {
  Outcome outcome;
  Pipe out, err, lifeline, report;
  if (!out.open() || !err.open() || !lifeline.open() || !report.open()) {
    outcome.spawn_error = errno;
    return outcome;
  }
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  const pid_t keeper_pid = ::_Fork();
  if (keeper_pid == 0) keeper(words[0], words.data(), lifeline.read, report.write, out.write, err.write);
  if (keeper_pid < 0) {
    outcome.spawn_error = errno;
    return outcome;
  }
  out.close_write();
  err.close_write();
  lifeline.close_read();
  report.close_write();

  // The outputs close once everything the trial started has ended, when the keeper reports.
  const auto deadline = Clock::now() + limit, last = deadline + kSweepLimit;
  pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {report.read, POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  KeeperReport done;
  std::size_t reported = 0;
  int open = 3;
  while (open > 0) {
    const auto now = Clock::now();
    if (now >= deadline) lifeline.close_write();
    if (now >= last) {
      ::kill(keeper_pid, SIGKILL);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>((now < deadline ? deadline : last) - now);
    const int ready = ::poll(fds, 3, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[1024];
      char* into = i < 2 ? buffer : reinterpret_cast<char*>(&done) + reported;
      const std::size_t room = i < 2 ? sizeof buffer : sizeof done - reported;
      const ssize_t n = room == 0 ? 0 : ::read(fds[i].fd, into, room);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
      } else if (i == 2) {
        reported += std::size_t(n);
      } else if (texts[i]->size() < kReportLimit) {
        texts[i]->append(buffer, std::size_t(n));
      }
    }
  }
  while (::waitpid(keeper_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (reported != sizeof done) {
    outcome.timed_out = true;
    return outcome;
  }
  outcome.spawn_error = done.exec_error;
  outcome.status = done.status;
  outcome.left_running = done.left_running != 0;
  if (!done.ended) outcome.timed_out = true;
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
  if (run.left_running) {
    return Refusal{"программа из пакета оставила после пробного запуска работающие процессы",
                   asked + "ended, but left processes running" + said};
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
