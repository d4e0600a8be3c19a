#include "shell/services/autostart_service.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorvane::shell::services {

namespace {

std::optional<std::string> quote_word(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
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
  if (word.empty()) return true;
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;  // refused when quoting
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`%=").find(c) != std::string_view::npos) return true;
  }
  return false;
}

// Writes `text` beside `path`, then renames it into place; the error text, or nothing.
std::optional<std::string> write_atomically(const std::filesystem::path& path, const std::string& text,
                                            const char* failure) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return std::string(failure);
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return ec.message();
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Whether the desktop starts the entry: its own start-up settings switch an entry off in place,
// GNOME with X-GNOME-Autostart-enabled=false, XFCE and the XDG rule with Hidden=true.
bool entry_switched_on(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_entry = false;
  std::string hidden, gnome_enabled;
  while (std::getline(lines, line)) {
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      in_entry = l == "[Desktop Entry]";
      continue;
    }
    const auto equals = l.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(l.substr(0, equals)), value = trimmed(l.substr(equals + 1));
    if (key == "Hidden") hidden = value;
    if (key == "X-GNOME-Autostart-enabled") gnome_enabled = value;
  }
  return hidden != "true" && gnome_enabled != "false";
}

}  // namespace

std::optional<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args) {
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
  return data / "icons" / "hicolor" / "scalable" / "apps" / (entry_name_ + ".svg");
}

std::optional<std::string> AutostartService::enable() {
  auto path = entry_path();
  if (!path) return "unknown path: no configuration folder for the autostart entry";
  auto exec = desktop_exec_line(program_.string(), args_);
  if (!exec) return "the program path cannot be written into an autostart entry";
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + app_name_ + "\nExec=" + *exec + "\n";
  // The entry names the icon by the entry's own name, installed in the user's icon theme. The
  // icon is only its look: start at login works without it.
  if (auto icon = icon_path(); icon && !icon_svg_.empty() && !write_atomically(*icon, icon_svg_, "")) {
    entry += "Icon=" + entry_name_ + "\n";
  }
  entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return write_atomically(*path, entry, "failed to write the autostart entry");
}

std::optional<std::string> AutostartService::disable() {
  auto path = entry_path();
  if (!path) return "unknown path: no configuration folder for the autostart entry";
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) return ec.message();
  if (auto icon = icon_path(); icon && !icon_svg_.empty()) std::filesystem::remove(*icon, ec);
  return std::nullopt;
}

bool AutostartService::is_enabled() const {
  auto path = entry_path();
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return false;
  std::ifstream in(*path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return in && entry_switched_on(text.str());
}

void AutostartService::invoke(std::string_view command, BridgeCall call) {
  if (command == "enable" || command == "disable") {
    auto error = command == "enable" ? enable() : disable();
    if (error) call.responder.reject(*error);
    else call.responder.resolve(nullptr);
  } else if (command == "is_enabled") {
    call.responder.resolve(is_enabled());
  } else {
    call.responder.reject("Command plugin:autostart|" + std::string(command) + " not found");
  }
}

}  // namespace quorvane::shell::services
