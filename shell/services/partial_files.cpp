#include "shell/services/partial_files.h"

#include <fstream>

#include "shell/services/own_files.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

std::string partial_sibling(std::string_view path) {
  const fs::path target(path);
  return (target.parent_path() / (std::string(kPartialPrefix) + target.filename().string())).string();
}

PartialFiles::PartialFiles(fs::path record, std::vector<fs::path> always)
    : record_(std::move(record)), always_(std::move(always)) {}

void PartialFiles::remember(std::string_view picked) {
  const std::string folder = fs::path(picked).parent_path().string();
  std::lock_guard lock(mutex_);
  if (record_.empty() || folder.empty() || !noted_.insert(folder).second) return;
  std::error_code ec;
  fs::create_directories(record_.parent_path(), ec);
  std::ofstream(record_, std::ios::app) << folder << '\n';
}

void PartialFiles::sweep() {
  std::set<fs::path> folders(always_.begin(), always_.end());
  {
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) folders.insert(line);
    }
  }
  for (const fs::path& folder : folders) remove_own_files(folder, kPartialPrefix);
  std::error_code ec;
  fs::remove(record_, ec);
  std::lock_guard lock(mutex_);
  noted_.clear();
}

}  // namespace quorvane::shell::services
