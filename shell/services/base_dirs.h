#pragma once
// The base directories the page can name: by number in `baseDir`/`directory` arguments, by
// variable ("$APPCACHE") in scope values. Linux places follow the XDG base-directory rules.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::shell::services {

enum class BaseDirectory : int {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

// What the places are computed from; `from_process` reads the environment and the user's
// ~/.config/user-dirs.dirs.
struct DirEnvironment {
  std::string identifier;
  std::optional<std::filesystem::path> home, cache_home, config_home, data_home, runtime_dir, bin_home, temp;
  std::filesystem::path executable;
  std::map<std::string, std::filesystem::path> user_dirs;  // "XDG_DOWNLOAD_DIR" -> path

  static DirEnvironment from_process(std::string identifier, std::filesystem::path executable);
};

inline constexpr std::string_view kUnknownPath = "unknown path";

platform::Result<std::filesystem::path> resolve_base_directory(BaseDirectory dir, const DirEnvironment& env);
// The directory numbered `number`, or "unknown path".
platform::Result<std::filesystem::path> resolve_base_directory(std::int64_t number, const DirEnvironment& env);
// "$APPCACHE" and the other variables: the upper-case name of a directory after "$".
std::optional<BaseDirectory> base_directory_variable(std::string_view variable);

}  // namespace quorvane::shell::services
