#pragma once
// The "path" group: base directories and plain path arithmetic on text.
//   resolve_directory {directory: number, path?}   join {paths: [...]}   resolve {paths: [...]}
//   normalize {path}   dirname {path}   extname {path}   basename {path, ext?}   is_absolute {path}
#include <filesystem>

#include "shell/service.h"
#include "shell/services/base_dirs.h"

namespace quorvane::shell::services {

class PathService : public Service {
 public:
  // `cwd` is where `resolve` starts for relative paths.
  PathService(DirEnvironment env, std::filesystem::path cwd) : env_(std::move(env)), cwd_(std::move(cwd)) {}
  std::string_view group() const override { return "path"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  DirEnvironment env_;
  std::filesystem::path cwd_;
};

// Lexical normalisation: "." and empty components dropped, ".." folded where possible, no
// trailing separator except for the root; "" becomes ".".
std::string normalize_path(std::string_view path);

}  // namespace quorvane::shell::services
