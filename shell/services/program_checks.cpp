#include "shell/services/program_checks.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

namespace quorvane::shell::services {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReportLimit = 4096;
// How long the keeper may take to end what the trial started once its time is up.
constexpr std::chrono::seconds kSweepLimit{5};
// How long this program waits for a keeper it killed to be collected.
constexpr int kCollectLimitMs = 1000;
// The most processes (threads among them) a trial and its keeper may have at once, where the
// trial has namespaces of its own: a check mode starts none.
constexpr rlim_t kTrialProcesses = 512;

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

char* put_text(char* at, const char* text) {
  while (*text) *at++ = *text++;
  return at;
}

char* put_number(char* at, unsigned value) {
  char digits[16];
  int n = 0;
  for (unsigned v = value; v > 0 || n == 0; v /= 10) digits[n++] = char('0' + v % 10);
  while (n > 0) *at++ = digits[--n];
  return at;
}

// "/proc/<pid>/stat" into `path`.
void stat_path(pid_t pid, char (&path)[32]) {
  char* at = put_text(put_number(put_text(path, "/proc/"), unsigned(pid)), "/stat");
  *at = '\0';
}

// Writes `text` into the file at `path`, which exists.
bool write_file(const char* path, const char* text, std::size_t size) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write_all(fd, text, size);
  ::close(fd);
  return written;
}

// The user and group of this program, the same inside the keeper's user namespace.
void map_own_ids(uid_t uid, gid_t gid) {
  char line[48];
  write_file("/proc/self/setgroups", "deny", 4);
  char* end = put_text(put_number(put_text(put_number(line, uid), " "), uid), " 1\n");
  write_file("/proc/self/uid_map", line, std::size_t(end - line));
  end = put_text(put_number(put_text(put_number(line, gid), " "), gid), " 1\n");
  write_file("/proc/self/gid_map", line, std::size_t(end - line));
}

// Whether `pid` still runs: it exists and has not ended (a zombie waits only to be collected).
bool runs(pid_t pid) {
  char text[512];
  const auto n = std::ptrdiff_t(read_process_stat(pid, text, sizeof text));
  // The state follows the command name's closing bracket, the last one in the line.
  for (std::ptrdiff_t i = n - 1; i > 0; --i) {
    if (text[i] == ')') return i + 2 < n && text[i + 2] != 'Z';
  }
  return false;
}

// The keeper's children as the system's process list numbers them (a keeper in a PID namespace
// of its own numbers them otherwise), handed to `each`.
char children_list[1 << 16];

template <typename Each>
void each_child(Each each) {
  char(&list)[sizeof children_list] = children_list;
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
    if (pid > 0) each(pid);
    pid = 0;
  }
}

// Kills every child of the keeper (as the subreaper, those of the trial's processes whose
// parents ended are its own too) and collects them, until none is left; whether any of them,
// the program (`listed` in the system's list) apart, still ran: one seen running, or one that
// ended by the keeper's SIGKILL, as one not yet listed when it was sent does. `status` gets the
// program's end if it comes now. A keeper that is the first process of its PID namespace kills
// every other process there at once.
bool end_every_child(pid_t program, pid_t listed, bool alone, bool& program_ended, int& status) {
  bool others = false;
  ::kill(-program, SIGKILL);
  for (;;) {
    each_child([&](pid_t pid) {
      if (pid != listed && runs(pid)) others = true;
      if (!alone) ::kill(pid, SIGKILL);
    });
    if (alone) ::kill(-1, SIGKILL);
    int ended = 0;
    const pid_t gone = ::waitpid(-1, &ended, 0);
    if (gone < 0 && errno == EINTR) continue;
    if (gone < 0) return others;  // no child left
    if (gone == program && !program_ended) {
      program_ended = true;
      status = ended;
    } else if (gone != program && WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL) {
      others = true;
    }
  }
}

// The signals that end a program from a terminal (Control+C, a hang-up) or by its name: they
// reach the keeper with this program's group or name, and the keeper ends only by the lifeline.
constexpr int kEndSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// What the keeper is started with: `alone` when it is the first process of a user and a PID
// namespace of its own, which this program's user and group map to.
struct KeeperStart {
  bool alone = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

[[noreturn]] void keeper(const KeeperStart& start, const char* path, char* const* argv, int lifeline, int report,
                         int out, int err) {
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
  // No process of the trial may trace it, nor read its memory.
  ::prctl(PR_SET_DUMPABLE, 0);
  if (start.alone) {
    map_own_ids(start.uid, start.gid);
    // Counted in its own user namespace, so only the trial's processes count.
    const rlimit processes{kTrialProcesses, kTrialProcesses};
    ::setrlimit(RLIMIT_NPROC, &processes);
  }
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
  pid_t listed = program;
  each_child([&](pid_t pid) { listed = pid; });  // the program is its only child yet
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
  done.left_running = end_every_child(program, listed, start.alone, ended, done.status) ? 1 : 0;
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

// Starts the keeper in a user and a PID namespace of its own where the system allows it, else as
// a plain child: its pid (0 in the keeper, below 0 when none started), and in `pidfd` a
// descriptor that is readable once it has ended (below 0 when there is none).
pid_t start_keeper(KeeperStart& start, int& pidfd) {
  start.uid = ::getuid();
  start.gid = ::getgid();
  start.alone = true;
  clone_args args{};
  args.flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_PIDFD;
  args.pidfd = std::uint64_t(reinterpret_cast<std::uintptr_t>(&pidfd));
  args.exit_signal = SIGCHLD;
  // As _Fork: no handler of the C library runs (see the keeper).
  const pid_t alone = pid_t(::syscall(SYS_clone3, &args, sizeof args));
  if (alone >= 0) return alone;
  start.alone = false;
  const pid_t plain = ::_Fork();
  if (plain > 0) pidfd = int(::syscall(SYS_pidfd_open, plain, 0));
  return plain;
}

// Collects the keeper once it has ended, waiting at most kCollectLimitMs: a keeper that a trial
// without namespaces of its own traced is the tracer's to collect first, and is left.
void collect(pid_t keeper, int pidfd) {
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (::poll(&ended, 1, kCollectLimitMs) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    while (::waitpid(keeper, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
    return;
  }
  for (int waited = 0; waited < kCollectLimitMs; ++waited) {
    const pid_t gone = ::waitpid(keeper, nullptr, WNOHANG);
    if (gone == keeper || (gone < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Reads what is ready on `fds` (the two outputs, then the report): the outputs into `texts` (up
// to kReportLimit), the report into `done`; a descriptor at its end leaves the set.
void read_ready(pollfd (&fds)[3], std::string* (&texts)[2], KeeperReport& done, std::size_t& reported) {
  for (int i = 0; i < 3; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[1024];
    char* into = i < 2 ? buffer : reinterpret_cast<char*>(&done) + reported;
    const std::size_t room = i < 2 ? sizeof buffer : sizeof done - reported;
    const ssize_t n = room == 0 ? 0 : ::read(fds[i].fd, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fds[i].fd = -1;
    } else if (i == 2) {
      reported += std::size_t(n);
    } else if (texts[i]->size() < kReportLimit) {
      texts[i]->append(buffer, std::size_t(n));
    }
  }
}

// Runs `argv` once, with nothing to read and its two outputs kept (their first 4 KiB), below a
// keeper of its own: past `limit`, once `stop` is stopped, or should this program end
// meanwhile, the keeper ends it, and once it has ended, whatever it started still running,
// however it detached (a group or a session of its own, a parent that ended). This program's
// wait ends at most kSweepLimit after the limit, and its wait to collect the keeper after that.
Outcome run_once(std::vector<std::string> argv, std::chrono::milliseconds limit, const TrialStop* stop) {
  Outcome outcome;
  Pipe out, err, lifeline, report;
  if (!out.open() || !err.open() || !lifeline.open() || !report.open()) {
    outcome.spawn_error = errno;
    return outcome;
  }
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  KeeperStart start;
  int pidfd = -1;
  const pid_t keeper_pid = start_keeper(start, pidfd);
  if (keeper_pid == 0) keeper(start, words[0], words.data(), lifeline.read, report.write, out.write, err.write);
  if (keeper_pid < 0) {
    outcome.spawn_error = errno;
    return outcome;
  }
  out.close_write();
  err.close_write();
  lifeline.close_read();
  report.close_write();

  // The keeper reports once everything the trial started has ended: what the trial wrote then
  // waits in the outputs. A keeper that ends without its report leaves no reason to wait.
  auto deadline = Clock::now() + limit, last = deadline + kSweepLimit;
  pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {report.read, POLLIN, 0}};
  pollfd stopped{stop ? stop->watched() : -1, POLLIN, 0};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  KeeperReport done;
  std::size_t reported = 0;
  while (fds[2].fd >= 0) {
    const auto now = Clock::now();
    if (stopped.fd >= 0 && ::poll(&stopped, 1, 0) > 0) {
      stopped.fd = -1;
      deadline = now;
      last = std::min(last, now + kSweepLimit);
    }
    if (now >= deadline) lifeline.close_write();
    if (now >= last) {
      ::kill(keeper_pid, SIGKILL);
      break;
    }
    pollfd watched[4] = {fds[0], fds[1], fds[2], stopped};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>((now < deadline ? deadline : last) - now);
    const int ready = ::poll(watched, 4, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 3; ++i) fds[i].revents = watched[i].revents;
    read_ready(fds, texts, done, reported);
  }
  // What the outputs still hold, without waiting for a process that outlived its keeper.
  fds[2].fd = -1;
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && ::poll(fds, 2, 0) > 0) read_ready(fds, texts, done, reported);
  collect(keeper_pid, pidfd);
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

TrialStop::TrialStop() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

TrialStop::~TrialStop() {
  if (fd_ >= 0) ::close(fd_);
}

void TrialStop::now() {
  stopped_ = true;
  const std::uint64_t one = 1;
  if (fd_ >= 0) (void)::write(fd_, &one, sizeof one);
}

std::optional<Refusal> loader_finds_everything(const std::string& interpreter, const std::filesystem::path& program,
                                               const TrialStop* stop) {
  const Outcome run = run_once({interpreter, "--list", program.string()}, kVersionCheckLimit, stop);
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
                                       std::chrono::milliseconds limit, const TrialStop* stop) {
  const Outcome run = run_once({program.string(), "--version"}, limit, stop);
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

std::size_t read_process_stat(pid_t pid, char* text, std::size_t size) {
  char path[32];
  stat_path(pid, path);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, size);
  ::close(fd);
  return n > 0 ? std::size_t(n) : 0;
}

}  // namespace quorvane::shell::services
