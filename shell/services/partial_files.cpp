#include "shell/services/partial_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      struct stat st {};
      // Only plain files of ours: never a link, never a folder.
      if (name.starts_with(kPartialPrefix) && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::unlink(it->path().c_str());
      }
    }
  }
  std::error_code ec;
  fs::remove(record_, ec);
  std::lock_guard lock(mutex_);
  noted_.clear();
}

}  // namespace quorvane::shell::services
