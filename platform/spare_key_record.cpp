/*
 * Keeps pairs of key code and symbol as decimal text. Reading turns a file that cannot be opened,
 * is not regular or is too long into no entries, and writing reports no failure, so callers cannot
 * tell these cases from an empty record.
 */
#include "platform/spare_key_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace quorvane::platform {

namespace {

// Far more than the lines of every key code; a longer file is not ours.
constexpr std::size_t kRecordLimit = 16 * 1024;

// One write may take only part of the text, so this goes on from the bytes done and retries after
// a signal.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

std::vector<SpareRecordEntry> read_spare_record(const std::filesystem::path& path) {
  std::vector<SpareRecordEntry> entries;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return entries;
  struct stat info {};
  std::string text;
  // Asked of the open descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      std::size_t(info.st_size) <= kRecordLimit) {
    // One byte over the limit shows a file that grew after the size check: 16385 bytes read
    // empties the text below.
    text.resize(kRecordLimit + 1);
    std::size_t size = 0;
    for (ssize_t n; size < text.size() && (n = ::read(fd, text.data() + size, text.size() - size)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        size = text.size();  // unreadable: taken as too long
        break;
      }
      size += std::size_t(n);
    }
    text.resize(size > kRecordLimit ? 0 : size);
  }
  ::close(fd);
  const char* at = text.data();
  const char* end = text.data() + text.size();
  auto number = [&](unsigned long& value) {
    while (at < end && (*at == ' ' || *at == '\n')) ++at;
    const auto read = std::from_chars(at, end, value);
    if (read.ec != std::errc() || read.ptr == at) return false;
    at = read.ptr;
    return true;
  };
  // Pairs out of range are skipped, but the first text that is not a number ends the reading: "24
  // 65 300 66 x" gives only 24 with 65.
  for (unsigned long code = 0, symbol = 0; number(code) && number(symbol);) {
    if (code <= 255 && symbol <= 0xffffffffUL) {
      entries.push_back({static_cast<std::uint8_t>(code), static_cast<std::uint32_t>(symbol)});
    }
  }
  return entries;
}

void write_spare_record(const std::filesystem::path& path, const std::vector<SpareRecordEntry>& entries) {
  if (entries.empty()) {
    ::unlink(path.c_str());  // the name alone, never what a link there points to
    return;
  }
  std::string text;
  for (const auto& entry : entries) text += std::to_string(entry.code) + ' ' + std::to_string(entry.symbol) + '\n';
  // Made in the record's own folder, because rename replaces a file in one step only within one
  // file system.
  std::string fresh = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return;
  const bool written = write_all(fd, text);
  if (::close(fd) != 0 || !written || ::rename(fresh.c_str(), path.c_str()) != 0) ::unlink(fresh.c_str());
}

}  // namespace quorvane::platform
