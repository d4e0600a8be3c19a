/*
 * Swaps a package file in for a program on disk and later turns the running process into it.
 * install_program reads and checks the package first, then runs it, and changes the target's
 * folder entries only when all of that passed. The old file gets a second name before the package
 * is renamed over the target, so the target path is never empty. restart_program relies on that
 * second name to go back when the new program does not start, so forget_replaced_program, which
 * deletes it, must wait until the new program has started.
 */
#include "shell/services/exe_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

#include "shell/services/elf_program.h"
#include "shell/services/own_files.h"
#include "shell/services/program_checks.h"

namespace quorvane::shell::services {

namespace {

using platform::Status;

constexpr const char* kCannotReplace = "не удалось заменить программу";

// A snapshot: the process may end or get another parent right after it was read.
struct Process {
  pid_t pid;
  pid_t parent;
  char state;
};

// The process's state and parent from its /proc stat; none once it is gone.
std::optional<Process> process_of(pid_t pid) {
  char buffer[4096];
  const std::size_t got = read_process_stat(pid, buffer, sizeof buffer);
  if (got == 0) return std::nullopt;
  const std::string text(buffer, got);
  // The state and the parent follow the command name, which may hold anything but ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "42 (a b) S 7 ..." the rest is " S 7 ...", which gives state 'S' and parent 7.
  std::istringstream fields(text.substr(close + 1));
  char state = 0;
  long parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return Process{pid, pid_t(parent), state};
}

// Every process below this one that has not ended: its children, theirs, and so on.
std::vector<pid_t> processes_below_this_one() {
  std::vector<Process> processes;
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names made of digits are processes; this also keeps std::stol from throwing on entries
    // such as "self".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto process = process_of(pid_t(std::stol(name)))) processes.push_back(*process);
  }
  // The list grows while it is walked, so each pid added is later looked up as a parent itself.
  // With 10 as this process, 11 its child and 12 the child of 11, it becomes {10, 11, 12}, and
  // erasing the first leaves {11, 12}.
  std::vector<pid_t> below{::getpid()};
  for (std::size_t at = 0; at < below.size(); ++at) {
    for (const Process& p : processes) {
      if (p.parent == below[at] && p.state != 'Z') below.push_back(p.pid);
    }
  }
  below.erase(below.begin());
  return below;
}

// A zombie has ended and only waits to be collected, so it does not count as running.
bool still_runs(pid_t pid) {
  const auto process = process_of(pid);
  return process && process->state != 'Z';
}

// The web engine leaves helper processes (its zygotes, and their renderers below them) that end
// only once every descriptor of their sockets is closed: they are ended and collected, and no
// descriptor of this program passes to the one that starts in its place. A renderer whose
// zygote ended first is another parent's to collect; it has ended once it no longer runs.
void end_this_programs_helpers() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/fd", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const int fd = std::atoi(it->path().filename().c_str());
    const int flags = fd > STDERR_FILENO ? ::fcntl(fd, F_GETFD) : -1;
    // Marked rather than closed, so the descriptors still work here if execv fails. Standard
    // input, output and error are left to pass on.
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  // Listed before the first signal: once a helper ends, its children get another parent and could
  // no longer be found below this process.
  const auto helpers = processes_below_this_one();
  for (pid_t helper : helpers) ::kill(helper, SIGTERM);
  // One deadline for all helpers together, not five seconds for each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (pid_t helper : helpers) {
    for (;;) {
      const pid_t ended = ::waitpid(helper, nullptr, WNOHANG);
      if (ended == helper) break;
      // waitpid answers ECHILD for a helper that is not a direct child, so its end is read from
      // /proc instead. While it still runs, and after EINTR, the loop goes on polling.
      if (ended < 0 && errno != EINTR && (errno != ECHILD || !still_runs(helper))) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace

std::filesystem::path replaced_program_path(const std::filesystem::path& program) {
  return program.parent_path() / (program.filename().string() + ".old");
}

std::optional<InstallRefusal> install_program(const std::filesystem::path& target, PackageFile& package,
                                              const ReleaseCheck& release) {
  // The second value fills InstallRefusal::of_package.
  const auto of_package = [](Refusal refusal) { return InstallRefusal{std::move(refusal), true}; };
  const auto of_place = [](Refusal refusal) { return InstallRefusal{std::move(refusal), false}; };
  if (!package.completed()) {
    return of_place(Refusal{"обновление ещё не загружено и не проверено", "the package is not whole yet"});
  }
  auto running = running_program();
  if (!running.ok()) return of_place(Refusal{"не удалось прочитать работающую программу", running.error()});
  auto program = check_program_file(package.path(), running.value().machine);
  if (!program.ok()) return of_package(Refusal{"в пакете нет программы для этой системы", program.error()});
  // Only the loader that starts this program is known to start a program built with it.
  const auto& loader = program.value().interpreter;
  const auto& own = running.value().interpreter;
  // Two programs that both name no loader compare equal and pass; one with a loader and one
  // without do not.
  if (loader != own) {
    const auto named = [](const std::optional<std::string>& l) { return l ? "the loader " + *l : "no loader"; };
    return of_package(Refusal{"программа из пакета собрана не для этой системы",
                              "the new program names " + named(loader) + ", this program " + named(own)});
  }

  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    return of_place(system_refusal(kCannotReplace, "cannot read " + target.string(), errno));
  }
  if (!S_ISREG(old.st_mode)) {
    return of_place(
        Refusal{std::string(kCannotReplace) + ": это не обычный файл", target.string() + " is not a regular file"});
  }
  const std::string temp = package.path().string();
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100751 becomes
  // 0751. This comes before the access check and the trial run, which both need the run bit.
  if (::fchmod(package.fd(), old.st_mode & 07777) != 0) {
    return of_place(system_refusal(kCannotReplace, "cannot set the mode of " + temp, errno));
  }

  // Checked where it will start: the same mode, folder, mount and libraries beside it.
  const std::filesystem::path dir = target.parent_path();
  if (::access(temp.c_str(), X_OK) != 0) {
    return of_place(Refusal{"из папки программы запрещено запускать программы",
                            "the new program may not run from " + dir.string() + ": " + std::strerror(errno)});
  }
  const auto stopped = [&] { return release.stop && release.stop->stopped(); };
  const InstallRefusal ending = of_place(Refusal{"программа завершается", "the program ends during the checks"});
  if (loader) {
    auto refusal = loader_finds_everything(*loader, temp, release.stop);
    // Looked at before the refusal, because a check that was cut short says nothing about the
    // package.
    if (stopped()) return ending;
    if (refusal) return of_package(std::move(*refusal));
  }
  auto refusal = answers_version(temp, release.version, release.limit, release.stop);
  if (stopped()) return ending;
  if (refusal) return of_package(std::move(*refusal));

  const std::filesystem::path kept = replaced_program_path(target);
  // link fails when its new name exists, so the program kept by an earlier install goes first;
  // ENOENT means there was none.
  if (::unlink(kept.c_str()) != 0 && errno != ENOENT) {
    return of_place(system_refusal(kCannotReplace, "cannot remove " + kept.string(), errno));
  }
  // A hard link, not a rename: the old file stays reachable under the target's name until the next
  // step replaces that name in one move.
  if (::link(target.c_str(), kept.c_str()) != 0) {
    return of_place(system_refusal(kCannotReplace, "cannot keep the old program as " + kept.string(), errno));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Built before the unlink below, which may overwrite errno.
    InstallRefusal refusal = of_place(system_refusal(kCannotReplace, "cannot replace " + target.string(), errno));
    ::unlink(kept.c_str());
    return refusal;
  }
  package.placed();
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new program is already in place, so failing to open the folder does not turn the install
  // into a refusal.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

// If this returns, the helpers have already been ended and the descriptors above standard error
// stay marked close-on-exec.
Status restart_program(const std::filesystem::path& target, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = arguments;
  if (words.empty()) words.push_back(target.string());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not change or go away before the last
  // execv.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  end_this_programs_helpers();
  ::execv(target.c_str(), argv.data());
  // execv returns only on failure. Its errno is put into the text now, before rename can overwrite
  // it.
  const std::string failed = "the new program " + target.string() + " cannot start (" + std::strerror(errno) + ")";
  const std::filesystem::path kept = replaced_program_path(target);
  // This moves the kept program over the one that did not start, so its ".old" name is gone
  // afterwards.
  if (::rename(kept.c_str(), target.c_str()) != 0) {
    return Status::failure(failed + ", and the replaced one cannot be put back: " + std::strerror(errno));
  }
  ::execv(target.c_str(), argv.data());
  return Status::failure(failed + ", nor the replaced one put back in its place (" + std::strerror(errno) + ")");
}

void forget_replaced_program(const std::filesystem::path& target) {
  // With an error code, remove does not throw when the old program is missing or cannot be
  // deleted, and the cleanup below still runs.
  std::error_code ec;
  std::filesystem::remove(replaced_program_path(target), ec);
  remove_own_files(target.parent_path(), package_file_prefix(target), kTemporaryRandom);
}

}  // namespace quorvane::shell::services
