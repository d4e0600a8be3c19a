#include "shell/services/partial_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "shell/services/own_files.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

// More than any run's folders: a longer record is read this far.
constexpr std::size_t kRecordLimit = 1 << 20;

std::string partial_sibling(std::string_view path) {
  const fs::path target(path);
  return (target.parent_path() / (std::string(kPartialPrefix) + target.filename().string())).string();
}

PartialFiles::PartialFiles(fs::path record, std::vector<fs::path> always)
    : record_(std::move(record)), always_(std::move(always)) {}

namespace {

// The record's lines, from a plain file only: never through a link, never waiting on a FIFO.
std::vector<std::string> recorded_folders(const fs::path& record) {
  std::vector<std::string> folders;
  const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return folders;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < kRecordLimit;) text.append(buffer, n);
  }
  ::close(fd);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) folders.push_back(line);
  }
  return folders;
}

}  // namespace

void PartialFiles::remember(std::string_view picked) {
  const std::string folder = fs::path(picked).parent_path().string();
  std::lock_guard lock(mutex_);
  if (record_.empty() || folder.empty() || !noted_.insert(folder).second) return;
  std::error_code ec;
  fs::create_directories(record_.parent_path(), ec);
  // Only into a plain file of ours; a folder not written down is tried again at the next pick.
  const int fd = ::open(record_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  const std::string line = folder + '\n';
  struct stat st {};
  const bool written = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0) ::close(fd);
  if (!written) noted_.erase(folder);
}

void PartialFiles::sweep() {
  std::set<fs::path> folders(always_.begin(), always_.end());
  for (const std::string& folder : recorded_folders(record_)) folders.insert(folder);
  for (const fs::path& folder : folders) remove_own_files(folder, kPartialPrefix);
  std::error_code ec;
  fs::remove(record_, ec);
  std::lock_guard lock(mutex_);
  noted_.clear();
}

}  // namespace quorvane::shell::services
