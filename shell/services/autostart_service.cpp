/*
 * Keeps the desktop entry that starts the program at login, following the page's enable, disable
 * and is_enabled commands. invoke only picks a job and queues it; one worker thread runs the jobs
 * in order, so file work does not hold up the caller. enable builds the entry's text and writes it
 * through a temporary file and a rename, and is_enabled reads the file back and judges the
 * switches in it. mutex_ guards the queue and stopping_. The destructor lets the worker finish
 * what is queued before joining it.
 */
#include "shell/services/autostart_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "shell/services/own_files.h"

namespace quorvane::shell::services {

namespace {

// Escapes for two readers in turn, first the Exec rules, then the string rules that double each
// backslash. So a$b becomes "a\$b" and then "a\\$b", and one backslash in the word ends up as
// four. A control character such as a newline gives nothing.
std::optional<std::string> quote_word(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    // Without the cast, UTF-8 bytes could be negative where char is signed and would count as
    // control characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    // Exec rules: these four are escaped inside quotes; '%' is a field code unless doubled.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  out.push_back('"');
  // String rules of the entry file: a backslash is written twice.
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// An argument without reserved characters stands as it is.
bool needs_quotes(const std::string& word) {
  // Without quotes an empty argument would vanish between two spaces.
  if (word.empty()) return true;
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;  // refused when quoting
    // '=' is in the list too, so --level=3 is written in quotes.
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`%=").find(c) != std::string_view::npos) return true;
  }
  return false;
}

// ".<name>.": what the temporaries written for `path` begin with.
std::string temporary_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

// Writes `text` to a fresh temporary file beside `path` (O_EXCL: an existing file or link of
// its name is never opened), then renames it into place; the refusal, or nothing.
std::optional<Refusal> write_atomically(const std::filesystem::path& path, const std::string& text,
                                        std::string_view what) {
  const std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return system_refusal(what, "cannot create " + dir.string(), ec.value());
  // The temporary lies in the same folder because rename works only within one file system.
  std::string temp = (dir / (temporary_prefix(path) + "XXXXXX")).string();
  const int fd = create_own_temporary(temp);
  if (fd < 0) return system_refusal(what, "cannot create a file in " + dir.string(), errno);
  const auto failed = [&](const std::string& english) {
    // errno is read before unlink, which may change it; callers close the descriptor afterwards
    // for the same reason.
    Refusal refusal = system_refusal(what, english, errno);
    ::unlink(temp.c_str());
    return refusal;
  };
  // write may take only part of the text or be broken off by a signal; done keeps the place to go
  // on from.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Refusal refusal = failed("cannot write " + temp);
      ::close(fd);
      return refusal;
    }
    done += std::size_t(n);
  }
  // The text is flushed to disk before the rename, so a crash should not leave the entry's name on
  // a half-written file. fchmod sets 0644 whatever the umask is.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
    Refusal refusal = failed("cannot flush " + temp);
    ::close(fd);
    return refusal;
  }
  // close can be the first to report a failed write, so the rename waits for its result.
  if (::close(fd) != 0) return failed("cannot close " + temp);
  // The rename replaces the file in one step: a reader sees the old text or the new one, not a
  // mixture.
  if (::rename(temp.c_str(), path.c_str()) != 0) return failed("cannot rename " + temp + " to " + path.string());
  return std::nullopt;
}

// The entry's text, or nothing when it is no regular file, cannot be read or is larger than
// the limit.
std::optional<std::string> read_entry(const std::filesystem::path& path) {
  // O_NONBLOCK keeps open from waiting for a writer should a FIFO bear this name; fstat below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // One byte more than the limit: filling it shows that the file is too large, while a file of
  // exactly the limit is accepted.
  std::string text(kEntryReadLimit + 1, '\0');
  std::size_t done = 0;
  bool failed = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  while (!failed && done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    // Zero bytes mean the end of the file, which is no failure.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  if (failed || done > kEntryReadLimit) return std::nullopt;
  text.resize(done);
  return text;
}

// Gives a view into the caller's characters, valid as long as they are. The '\r' is taken off the
// end for files with CRLF lines.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Whether the desktop starts the entry: a desktop entry has its "[Desktop Entry]" group and no
// NUL byte, and the desktop's own start-up settings switch one off in place, GNOME with
// X-GNOME-Autostart-enabled=false, XFCE and the XDG rule with Hidden=true.
bool entry_switched_on(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  std::istringstream lines(text);
  std::string line;
  bool in_entry = false, has_entry = false;
  std::string hidden, gnome_enabled;
  while (std::getline(lines, line)) {
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      // Keys count only inside this group, so Hidden=true under another heading changes nothing.
      in_entry = l == "[Desktop Entry]";
      has_entry = has_entry || in_entry;
      continue;
    }
    const auto equals = l.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(l.substr(0, equals)), value = trimmed(l.substr(equals + 1));
    // A repeated key overwrites the value before it, so the last one decides.
    if (key == "Hidden") hidden = value;
    if (key == "X-GNOME-Autostart-enabled") gnome_enabled = value;
  }
  // A key that is absent leaves its text empty, which does not switch the entry off.
  return has_entry && hidden != "true" && gnome_enabled != "false";
}

constexpr std::string_view kNoFolder = "не найдена папка настроек для автозапуска";

}  // namespace

std::optional<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args) {
  // The program is quoted in any case, arguments only where needed: /opt/app with --hidden and a b
  // gives "/opt/app" --hidden "a b". One word that cannot be written gives up the whole line, so
  // no entry starts the program with an argument missing.
  auto line = quote_word(program);
  if (!line) return std::nullopt;
  for (const auto& arg : args) {
    auto word = needs_quotes(arg) ? quote_word(arg) : std::optional<std::string>(arg);
    if (!word) return std::nullopt;
    *line += ' ' + *word;
  }
  return line;
}

std::optional<std::filesystem::path> autostart_dir() {
  // The variable counts only as an absolute path; otherwise HOME is tried, where /home/u gives
  // /home/u/.config/autostart.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::filesystem::path(config) / "autostart";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::filesystem::path(home) / ".config" / "autostart";
  }
  return std::nullopt;
}

AutostartService::AutostartService(std::string entry_name, std::string app_name, std::filesystem::path program,
                                   std::vector<std::string> args, std::string icon_svg)
    : entry_name_(std::move(entry_name)),
      app_name_(std::move(app_name)),
      program_(std::move(program)),
      args_(std::move(args)),
      icon_svg_(std::move(icon_svg)) {}

std::optional<std::filesystem::path> AutostartService::entry_path() const {
  auto dir = autostart_dir();
  if (!dir) return std::nullopt;
  return *dir / (entry_name_ + ".desktop");
}

std::optional<std::filesystem::path> AutostartService::icon_path() const {
  std::filesystem::path data;
  if (const char* dir = std::getenv("XDG_DATA_HOME"); dir && dir[0] == '/') {
    data = dir;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    data = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  // The file bears the entry's name because the Icon line refers to it by that name.
  return data / "icons" / "hicolor" / "scalable" / "apps" / (entry_name_ + ".svg");
}

AutostartService::~AutostartService() {
  {
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  if (worker_.joinable()) worker_.join();
}

std::optional<Refusal> AutostartService::enable() {
  auto path = entry_path();
  if (!path) return Refusal{std::string(kNoFolder), "unknown path: no configuration folder for the autostart entry"};
  auto exec = desktop_exec_line(program_.string(), args_);
  if (!exec) {
    return Refusal{"путь к программе нельзя записать в файл автозапуска",
                   "the program path cannot be written into an autostart entry"};
  }
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + app_name_ + "\nExec=" + *exec + "\n";
  // The entry names the icon by the entry's own name, installed in the user's icon theme. The
  // icon is only its look: start at login works without it.
  if (auto icon = icon_path(); icon && !icon_svg_.empty()) {
    if (auto refusal = write_atomically(*icon, icon_svg_, "не удалось сохранить значок")) {
      // The Icon line is added only after the icon was written, so a refusal here leaves an entry
      // without one.
      log_refusal("autostart", refusal->detail);
    } else {
      entry += "Icon=" + entry_name_ + "\n";
    }
  }
  entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return write_atomically(*path, entry, "не удалось сохранить файл автозапуска");
}

std::optional<Refusal> AutostartService::disable() {
  auto path = entry_path();
  if (!path) return Refusal{std::string(kNoFolder), "unknown path: no configuration folder for the autostart entry"};
  std::error_code ec;
  // Removing a file that is not there is no error, so disabling twice succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return system_refusal("не удалось удалить файл автозапуска", "cannot remove " + path->string(), ec.value());
  // The icon goes last and its error is not looked at: with the entry gone, start at login is
  // already off.
  if (auto icon = icon_path(); icon && !icon_svg_.empty()) std::filesystem::remove(*icon, ec);
  return std::nullopt;
}

bool AutostartService::is_enabled() const {
  auto path = entry_path();
  if (!path) return false;
  auto text = read_entry(*path);
  // An entry that is missing, unreadable or too large counts as off.
  return text && entry_switched_on(*text);
}

void AutostartService::remove_leftovers() const {
  for (const auto& path : {entry_path(), icon_path()}) {
    // For an entry named "app" the prefixes are ".app.desktop." and ".app.svg.", each looked for
    // in the folder of its own file.
    if (path) remove_own_files(path->parent_path(), temporary_prefix(*path), kTemporaryRandom);
  }
}

void AutostartService::clear_leftovers() {
  // Runs on the worker like the page's commands, so it cannot take away a temporary that a queued
  // enable is still writing.
  queue([this] { remove_leftovers(); });
}

void AutostartService::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping_ is set, so jobs queued before the
      // destructor still run and get their answers.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so further jobs can be queued meanwhile.
    job();
  }
}

void AutostartService::invoke(std::string_view command, BridgeCall call) {
  // The jobs hold their own copy, as call ends with this function and the answer comes later from
  // the worker thread.
  const Responder responder = call.responder;
  std::function<void()> job;
  if (command == "enable" || command == "disable") {
    // The command is turned into a bool now, because the view may no longer be valid when the job
    // runs.
    job = [this, responder, enabling = command == "enable"] {
      auto refusal = enabling ? enable() : disable();
      if (!refusal) return responder.resolve(nullptr);
      log_refusal("autostart", refusal->detail);
      responder.reject(refusal->text);
    };
  } else if (command == "is_enabled") {
    job = [this, responder] { responder.resolve(is_enabled()); };
  } else {
    return responder.reject("Command plugin:autostart|" + std::string(command) + " not found");
  }
  queue(std::move(job));
}

void AutostartService::queue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Started with the first job and tested under the lock, so two callers cannot both start a
    // thread. The new thread waits for the lock and then finds the job in the queue.
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

}  // namespace quorvane::shell::services
