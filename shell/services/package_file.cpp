/*
 * Keeps an update package on disk until it is placed or removed. The body is appended in pieces,
 * then completion swaps the writing descriptor for a read-only one, after which nothing more can
 * be appended. Both descriptors are held, so another instance's sweep passes the file by.
 */
#include "shell/services/package_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "shell/services/own_files.h"

namespace quorvane::shell::services {

namespace {

constexpr const char* kCannotKeep = "не удалось сохранить пакет обновления рядом с программой";

}  // namespace

std::string package_file_prefix(const std::filesystem::path& program) {
  return "." + program.filename().string() + ".update-";
}

std::variant<std::unique_ptr<PackageFile>, Refusal> PackageFile::create(const std::filesystem::path& program) {
  const std::filesystem::path dir = program.parent_path();
  // For /opt/app/tool this is /opt/app/.tool.update-XXXXXX; create_own_temporary overwrites the
  // X's in place, so path_ receives the real name.
  std::string name = (dir / (package_file_prefix(program) + "XXXXXX")).string();
  const int fd = create_own_temporary(name);
  if (fd < 0) return system_refusal(kCannotKeep, "cannot create a file in " + dir.string(), errno);
  return std::unique_ptr<PackageFile>(new PackageFile(name, fd));
}

PackageFile::~PackageFile() {
  ::close(fd_);
  if (!placed_) ::unlink(path_.c_str());
}

std::optional<Refusal> PackageFile::append(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_refusal(kCannotKeep, "cannot write " + path_.string(), errno);
    done += std::size_t(n);
  }
  // Reached only when every byte was written: after a refusal the file may hold more than size_
  // says.
  size_ += done;
  return std::nullopt;
}

std::optional<Refusal> PackageFile::complete() {
  if (completed_) return std::nullopt;
  if (::fsync(fd_) != 0) return system_refusal(kCannotKeep, "cannot flush " + path_.string(), errno);
  const int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (reader < 0) return system_refusal(kCannotKeep, "cannot open " + path_.string() + " again", errno);
  // The new opening takes its own lock before the old one closes, so the file is never left unheld
  // in between.
  hold_own_file(reader);
  ::close(fd_);
  fd_ = reader;
  completed_ = true;
  return std::nullopt;
}

}  // namespace quorvane::shell::services
