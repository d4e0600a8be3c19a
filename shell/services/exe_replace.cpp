#include "shell/services/exe_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace quorvane::shell::services {

namespace {

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

platform::Status replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  using platform::Status;
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return Status::failure(sys_error("cannot read " + target.string()));
  if (!S_ISREG(old.st_mode)) return Status::failure(target.string() + " is not a regular file");

  const std::filesystem::path dir = target.parent_path();
  std::string pattern = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Status::failure(sys_error("cannot create a file in " + dir.string()));
  const std::string temp(name.data());
  auto fail = [&](const std::string& what) {
    Status s = Status::failure(sys_error(what));
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return s;
  };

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
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Status::success();
}

}  // namespace quorvane::shell::services
