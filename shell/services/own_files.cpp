#include "shell/services/own_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvane::shell::services {

namespace {

bool named_as_ours(const std::string& name, std::string_view prefix, std::size_t random) {
  if (!name.starts_with(prefix)) return false;
  if (random == 0) return true;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  return rest.size() == random &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// Held before anyone can find it under its name: a sweep that opens it first takes its lock
// and removes it only when the lock is free.
int create_own_file(const std::string& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) hold_own_file(fd);
  return fd;
}

int create_own_temporary(std::string& name) {
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) hold_own_file(fd);
  return fd;
}

void hold_own_file(int fd) { ::flock(fd, LOCK_SH); }

void remove_own_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t random) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (!named_as_ours(it->path().filename().string(), prefix, random)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // a link among them
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(it->path().c_str());
    }
    ::close(fd);
  }
}

}  // namespace quorvane::shell::services
