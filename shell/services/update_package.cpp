/*
 * Reads a package and its signature into memory, verifies them with the gate's key, and writes
 * those same bytes to the gate's folder. The package is not read again after the check, so later
 * changes to it do not reach the copy. Failures come back as a message in the result.
 */
#include "shell/services/update_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "shell/services/minisign.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

namespace {

bool read_whole(const fs::path& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

platform::Status write_copy(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so the bytes
  // cannot land in a link's target.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return platform::Status::failure(path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take only part of the bytes, so the loop goes on from done; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The close may change errno, so the reason for the failed write is kept first.
      const int e = errno;
      ::close(fd);
      return platform::Status::failure(path.string() + ": " + std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  const bool flushed = ::fsync(fd) == 0;
  const int e = errno;
  // The file is closed even when the flush failed, and the flush's own error is then the one
  // reported.
  if (::close(fd) != 0 || !flushed)
    return platform::Status::failure(path.string() + ": " + std::strerror(flushed ? errno : e));
  return platform::Status::success();
}

}  // namespace

platform::Result<fs::path> verified_package_copy(const fs::path& package, const UpdatePackageGate& gate) {
  std::vector<std::uint8_t> bytes, signature;
  if (!read_whole(package, bytes)) return platform::Result<fs::path>::failure("the package cannot be read");
  if (!read_whole(fs::path(package.string() + ".minisig"), signature)) {
    return platform::Result<fs::path>::failure("the package has no signature");
  }
  auto key = parse_minisign_key_document(gate.pubkey);
  if (!key.ok()) return platform::Result<fs::path>::failure(key.error());
  auto verified = verify_minisign(key.value(), bytes, std::string(signature.begin(), signature.end()));
  if (!verified.ok()) return platform::Result<fs::path>::failure(verified.error());

  if (gate.verified.empty()) return platform::Result<fs::path>::failure("no folder for verified packages");
  std::error_code ec;
  // The folder is emptied only after the signature has verified, so a refused package leaves the
  // previous copy in place.
  fs::remove_all(gate.verified, ec);
  fs::create_directories(gate.verified, ec);
  if (ec) return platform::Result<fs::path>::failure(ec.message());
  const fs::path copy = gate.verified / package.filename();
  auto written = write_copy(copy, bytes);
  if (!written.ok()) return platform::Result<fs::path>::failure(written.error());
  return platform::Result<fs::path>::success(copy);
}

}  // namespace quorvane::shell::services
