/*
 * Takes one snapshot of the process environment and the user-dirs.dirs file, then answers every
 * folder lookup from that snapshot. DirEnvironment::from_process fills it; resolve_base_directory
 * turns a BaseDirectory, or its number, into a path or the kUnknownPath failure;
 * base_directory_variable maps names such as "$APPDATA" to the same enum. Resolving reads neither
 * the environment nor the disk, so later changes to either show only in a new snapshot. The paths
 * are not checked for existence and no folder is created.
 */
#include "shell/services/base_dirs.h"

#include <cstdlib>
#include <fstream>

namespace quorvane::shell::services {

namespace {

using R = platform::Result<std::filesystem::path>;

// Unset, empty and relative values all come back as nothing, so callers have a single case in
// which to use their fallback.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // Relative values are invalid by the XDG rules and are ignored.
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

// Reads KEY="value" lines; a file that cannot be opened gives an empty map. Lines of another form
// are skipped, and a repeated key keeps its last usable value.
std::map<std::string, std::filesystem::path> read_user_dirs(const std::filesystem::path& file,
                                                            const std::filesystem::path& home) {
  std::map<std::string, std::filesystem::path> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // The size test comes first because a lone quote is both front and back, and would otherwise
    // pass as a quoted value.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      // The slash has to go: joining a path with an absolute one drops the left side, so home /
      // "/Music" would be "/Music". With home /home/u, "$HOME/Music" gives /home/u/Music, and
      // "$HOME/" leaves rest empty and gives home itself.
      if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      out[key] = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value[0] == '/') {
      out[key] = value;
    }
  }
  return out;
}

struct Variable {
  const char* name;
  BaseDirectory dir;
};
constexpr Variable kVariables[] = {
    {"AUDIO", BaseDirectory::Audio},
    {"CACHE", BaseDirectory::Cache},
    {"CONFIG", BaseDirectory::Config},
    {"DATA", BaseDirectory::Data},
    {"LOCALDATA", BaseDirectory::LocalData},
    {"DOCUMENT", BaseDirectory::Document},
    {"DOWNLOAD", BaseDirectory::Download},
    {"PICTURE", BaseDirectory::Picture},
    {"PUBLIC", BaseDirectory::Public},
    {"VIDEO", BaseDirectory::Video},
    {"RESOURCE", BaseDirectory::Resource},
    {"TEMP", BaseDirectory::Temp},
    {"APPCONFIG", BaseDirectory::AppConfig},
    {"APPDATA", BaseDirectory::AppData},
    {"APPLOCALDATA", BaseDirectory::AppLocalData},
    {"APPCACHE", BaseDirectory::AppCache},
    {"APPLOG", BaseDirectory::AppLog},
    {"DESKTOP", BaseDirectory::Desktop},
    {"EXE", BaseDirectory::Executable},
    {"FONT", BaseDirectory::Font},
    {"HOME", BaseDirectory::Home},
    {"RUNTIME", BaseDirectory::Runtime},
    {"TEMPLATE", BaseDirectory::Template},
};

}  // namespace

DirEnvironment DirEnvironment::from_process(std::string identifier, std::filesystem::path executable) {
  DirEnvironment env;
  env.identifier = std::move(identifier);
  env.executable = std::move(executable);
  env.home = absolute_env("HOME");
  env.cache_home = absolute_env("XDG_CACHE_HOME");
  env.config_home = absolute_env("XDG_CONFIG_HOME");
  env.data_home = absolute_env("XDG_DATA_HOME");
  env.runtime_dir = absolute_env("XDG_RUNTIME_DIR");
  env.bin_home = absolute_env("XDG_BIN_HOME");
  env.temp = absolute_env("TMPDIR");
  // Without a home the file is not read and user_dirs stays empty, so the lookups that depend on
  // it fail, except where resolve_base_directory has a fallback.
  if (env.home) {
    // Must agree with the Config case of resolve_base_directory, which applies the same ".config"
    // fallback.
    auto config = env.config_home ? *env.config_home : *env.home / ".config";
    env.user_dirs = read_user_dirs(config / "user-dirs.dirs", *env.home);
  }
  return env;
}

platform::Result<std::filesystem::path> resolve_base_directory(BaseDirectory dir, const DirEnvironment& env) {
  // A set variable wins over the fallback under home; with neither, the lookup fails.
  auto from_home = [&](const std::optional<std::filesystem::path>& set, const char* fallback) -> R {
    if (set) return R::success(*set);
    if (env.home) return R::success(*env.home / fallback);
    return R::failure(std::string(kUnknownPath));
  };
  auto user_dir = [&](const char* key) -> R {
    auto it = env.user_dirs.find(key);
    if (it != env.user_dirs.end()) return R::success(it->second);
    return R::failure(std::string(kUnknownPath));
  };
  // Appends the identifier to a base folder. An empty identifier is refused, since it would yield
  // the shared base folder itself. The recursion goes one level deep, as the bases passed below
  // are not App ones.
  auto app = [&](BaseDirectory base, const char* tail = nullptr) -> R {
    if (env.identifier.empty()) return R::failure(std::string(kUnknownPath));
    R root = resolve_base_directory(base, env);
    if (!root.ok()) return root;
    auto p = root.value() / env.identifier;
    return R::success(tail ? p / tail : p);
  };
  switch (dir) {
    case BaseDirectory::Audio:
      return user_dir("XDG_MUSIC_DIR");
    case BaseDirectory::Cache:
      return from_home(env.cache_home, ".cache");
    case BaseDirectory::Config:
      return from_home(env.config_home, ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return from_home(env.data_home, ".local/share");
    case BaseDirectory::Document:
      return user_dir("XDG_DOCUMENTS_DIR");
    case BaseDirectory::Download:
      return user_dir("XDG_DOWNLOAD_DIR");
    case BaseDirectory::Picture:
      return user_dir("XDG_PICTURES_DIR");
    case BaseDirectory::Public:
      return user_dir("XDG_PUBLICSHARE_DIR");
    case BaseDirectory::Video:
      return user_dir("XDG_VIDEOS_DIR");
    case BaseDirectory::Template:
      return user_dir("XDG_TEMPLATES_DIR");
    case BaseDirectory::Desktop: {
      R r = user_dir("XDG_DESKTOP_DIR");
      // Passing nullopt skips the override, so a missing entry becomes home / "Desktop"; the other
      // user_dir lookups have no such fallback.
      return r.ok() ? r : from_home(std::nullopt, "Desktop");
    }
    case BaseDirectory::Resource:
      if (env.executable.empty()) return R::failure(std::string(kUnknownPath));
      return R::success(env.executable.parent_path());
    case BaseDirectory::Temp:
      return R::success(env.temp ? *env.temp : std::filesystem::path("/tmp"));
    case BaseDirectory::AppConfig:
      return app(BaseDirectory::Config);
    case BaseDirectory::AppData:
      return app(BaseDirectory::Data);
    case BaseDirectory::AppLocalData:
      return app(BaseDirectory::LocalData);
    case BaseDirectory::AppCache:
      return app(BaseDirectory::Cache);
    case BaseDirectory::AppLog:
      // With data_home /d and identifier x this is /d/x/logs.
      return app(BaseDirectory::LocalData, "logs");
    case BaseDirectory::Executable:
      return from_home(env.bin_home, ".local/bin");
    case BaseDirectory::Font: {
      R data = resolve_base_directory(BaseDirectory::Data, env);
      return data.ok() ? R::success(data.value() / "fonts") : data;
    }
    case BaseDirectory::Home:
      return env.home ? R::success(*env.home) : R::failure(std::string(kUnknownPath));
    case BaseDirectory::Runtime:
      return env.runtime_dir ? R::success(*env.runtime_dir) : R::failure(std::string(kUnknownPath));
  }
  // Reached when the value matches no case.
  return R::failure(std::string(kUnknownPath));
}

platform::Result<std::filesystem::path> resolve_base_directory(std::int64_t number, const DirEnvironment& env) {
  // The range is tested on the 64-bit number before the cast, so a huge value cannot wrap round to
  // a valid directory. Audio and Template must remain the lowest and highest enumerators.
  if (number < static_cast<int>(BaseDirectory::Audio) || number > static_cast<int>(BaseDirectory::Template)) {
    return R::failure(std::string(kUnknownPath));
  }
  return resolve_base_directory(static_cast<BaseDirectory>(number), env);
}

// Expects the variable alone: "$HOME" matches, while "HOME", "$home" and "$HOME/x" give nothing.
std::optional<BaseDirectory> base_directory_variable(std::string_view variable) {
  if (variable.empty() || variable[0] != '$') return std::nullopt;
  variable.remove_prefix(1);
  for (const auto& v : kVariables) {
    if (variable == v.name) return v.dir;
  }
  return std::nullopt;
}

}  // namespace quorvane::shell::services
