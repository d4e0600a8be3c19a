#include "shell/services/exe_replace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/services/elf_program.h"

namespace quorvane::shell::services {

namespace {

using platform::Status;

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string update_file_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".update-";
}

// The loader's own words for what it missed: its last line, without the program's path.
std::string loader_reason(const std::string& report, const std::string& program) {
  std::string line = report;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (auto end = line.rfind('\n'); end != std::string::npos) line.erase(0, end + 1);
  if (line.rfind(program + ": ", 0) == 0) line.erase(0, program.size() + 2);
  return line;
}

// Has the program's own loader look for everything the program needs, as a start would, but
// without running any of it.
Status loader_finds_everything(const std::string& interpreter, const std::filesystem::path& program) {
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return Status::failure(sys_error("cannot ask the program's loader"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report_pipe[1], STDERR_FILENO);
  std::string name = interpreter, list = "--list", path = program.string();
  char* argv[] = {name.data(), list.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, interpreter.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report_pipe[1]);
  if (spawned != 0) {
    ::close(report_pipe[0]);
    return Status::failure("the new program cannot start: its loader " + interpreter + " cannot run (" +
                           std::strerror(spawned) + ")");
  }
  std::string report;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(report_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (report.size() < 4096) report.append(buffer, std::size_t(n));
  }
  ::close(report_pipe[0]);
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (ended != pid) return Status::failure(sys_error("cannot learn what the program's loader found"));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::success();
  std::string reason = loader_reason(report, path);
  if (reason.empty()) reason = "its loader " + interpreter + " refused it";
  return Status::failure("the new program cannot start: " + reason);
}

// The processes this one started that still run or wait to be collected, read from /proc.
std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The parent is the second field after the command name, which may hold anything but ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state, parent;
    if (fields >> state >> parent && parent == self) children.push_back(pid_t(std::stoi(name)));
  }
  return children;
}

// The web engine leaves helper processes (its zygotes) that end only once every descriptor of
// their sockets is closed: they are ended and collected, and no descriptor of this program
// passes to the one that starts in its place.
void end_this_programs_helpers() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/fd", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const int fd = std::atoi(it->path().filename().c_str());
    const int flags = fd > STDERR_FILENO ? ::fcntl(fd, F_GETFD) : -1;
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  const auto children = child_processes();
  for (pid_t child : children) ::kill(child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (pid_t child : children) {
    for (;;) {
      const pid_t ended = ::waitpid(child, nullptr, WNOHANG);
      if (ended == child || (ended < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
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

Status install_program(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  auto machine = running_machine();
  if (!machine.ok()) return Status::failure(machine.error());
  auto program = check_program(bytes, machine.value());
  if (!program.ok()) return Status::failure(program.error());

  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return Status::failure(sys_error("cannot read " + target.string()));
  if (!S_ISREG(old.st_mode)) return Status::failure(target.string() + " is not a regular file");

  const std::filesystem::path dir = target.parent_path();
  std::string pattern = (dir / (update_file_prefix(target) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Status::failure(sys_error("cannot create a file in " + dir.string()));
  const std::string temp(name.data());
  auto discard = [&](Status status) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return status;
  };
  auto fail = [&](const std::string& what) { return discard(Status::failure(sys_error(what))); };

  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return fail("cannot set the mode of " + temp);
  if (::fsync(fd) != 0) return fail("cannot flush " + temp);
  if (::close(fd) != 0) {
    fd = -1;
    return fail("cannot close " + temp);
  }
  fd = -1;

  // Checked where it will start: the same mode, folder, mount and libraries beside it.
  if (::access(temp.c_str(), X_OK) != 0) return fail("the new program may not run from " + dir.string());
  if (program.value().interpreter) {
    Status found = loader_finds_everything(*program.value().interpreter, temp);
    if (!found.ok()) return discard(found);
  }

  const std::filesystem::path kept = replaced_program_path(target);
  if (::unlink(kept.c_str()) != 0 && errno != ENOENT) return fail("cannot remove " + kept.string());
  if (::link(target.c_str(), kept.c_str()) != 0) return fail("cannot keep the old program as " + kept.string());
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Status status = Status::failure(sys_error("cannot replace " + target.string()));
    ::unlink(kept.c_str());
    return discard(status);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Status::success();
}

Status restart_program(const std::filesystem::path& target, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = arguments;
  if (words.empty()) words.push_back(target.string());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  end_this_programs_helpers();
  ::execv(target.c_str(), argv.data());
  const std::string failed = "the new program " + target.string() + " cannot start (" + std::strerror(errno) + ")";
  const std::filesystem::path kept = replaced_program_path(target);
  if (::rename(kept.c_str(), target.c_str()) != 0) {
    return Status::failure(failed + ", and the replaced one cannot be put back: " + std::strerror(errno));
  }
  ::execv(target.c_str(), argv.data());
  return Status::failure(failed + ", nor the replaced one put back in its place (" + std::strerror(errno) + ")");
}

void forget_replaced_program(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::remove(replaced_program_path(target), ec);
  const std::string prefix = update_file_prefix(target);
  std::filesystem::directory_iterator it(target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace quorvane::shell::services
