/*
 * Carries out file work through direct system calls and turns a call that failed into an FsError.
 * os_fail does the reporting: it takes errno, picks the Russian line for the step and throws, so
 * errno must still belong to the failed call when control gets there. Refusals over size go
 * through too_large instead. replace_file relies on write_all for its bytes and on a temporary
 * file beside the target, named with a counter that all calls share.
 */
#include "shell/services/fs_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "shell/services/own_files.h"
#include "shell/services/refusal.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void too_large(const std::string& path, std::uint64_t size) {
  throw FsError{"failed to read file " + path + ": the file is " + std::to_string(size) + " bytes, more than the " +
                std::to_string(kMaxAnswerBytes) + " that one answer carries; read it in parts with open and read"};
}

// The step of an English failure text, in Russian.
std::string russian_step(const std::string& what) {
  // The keys must equal the `what` texts given to os_fail letter for letter; a step with no entry
  // here gets the general line at the end.
  static const std::pair<const char*, const char*> steps[] = {
      {"failed to open file", "Не удалось открыть файл"},
      {"failed to read file", "Не удалось прочитать файл"},
      {"failed to read directory", "Не удалось прочитать папку"},
      {"failed to write file", "Не удалось записать файл"},
      {"failed to rename", "Не удалось переименовать файл"},
      {"failed to seek", "Не удалось перейти к месту в файле"},
      {"failed to get information of", "Не удалось получить сведения о файле"},
      {"failed to truncate", "Не удалось обрезать файл"},
      {"failed to copy", "Не удалось скопировать файл"},
      {"failed to create directory", "Не удалось создать папку"},
      {"failed to remove", "Не удалось удалить"},
  };
  for (const auto& [english, russian] : steps) {
    if (what == english) return russian;
  }
  return "Не удалось выполнить действие с файлом";
}

}  // namespace

void os_fail(const std::string& what, const std::string& name) { os_fail(what, name, errno); }

void os_fail(const std::string& what, const std::string& name, int error) {
  // A path names its file; "handle 2" and "a to b" mean nothing to the user.
  const bool path = !name.empty() && name.front() == '/' && name.find(" to /") == std::string::npos;
  // The user sees the name only when it passes the test above: "/a/x" is shown, while "handle 2"
  // and "/a/x to /a/y" go into the English detail alone.
  Refusal refusal = system_refusal(russian_step(what) + (path ? " " + name : ""), what + " " + name, error);
  throw FsError{std::move(refusal.text), std::move(refusal.detail)};
}

// isSymlink can be true only when lstat filled `st`, as stat follows links. readonly means that no
// write bit is set for owner, group or others: 0444 gives true, 0644 false.
nlohmann::json file_info(const struct stat& st) {
  // 5 s and 250000000 ns give 5250; what is left below a millisecond is cut off.
  auto ms = [](const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
  return {{"isFile", S_ISREG(st.st_mode)},
          {"isDirectory", S_ISDIR(st.st_mode)},
          {"isSymlink", S_ISLNK(st.st_mode)},
          {"size", st.st_size},
          {"mtime", ms(st.st_mtim)},
          {"atime", ms(st.st_atim)},
          {"birthtime", nullptr},
          {"readonly", (st.st_mode & 0222) == 0},
          {"dev", st.st_dev},
          {"ino", st.st_ino},
          {"mode", st.st_mode},
          {"nlink", st.st_nlink},
          {"uid", st.st_uid},
          {"gid", st.st_gid},
          {"rdev", st.st_rdev},
          {"blksize", st.st_blksize},
          {"blocks", st.st_blocks}};
}

std::vector<std::uint8_t> read_all(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) os_fail("failed to open file", path);
  struct stat st {};
  // Refuses an oversized regular file before reading a byte. A file of exactly the limit passes
  // this test and the one in the loop.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) > kMaxAnswerBytes) {
    ::close(fd);
    too_large(path, std::uint64_t(st.st_size));
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  while (true) {
    // A file that grows while it is read, or one without a size, stops at the same limit.
    if (out.size() > kMaxAnswerBytes) {
      ::close(fd);
      too_large(path, out.size());
    }
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, which os_fail reads.
      int e = errno;
      ::close(fd);
      errno = e;
      os_fail("failed to read file", path);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

nlohmann::json directory_entries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) os_fail("failed to read directory", path);
  nlohmann::json entries = nlohmann::json::array();
  while (struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string full = (fs::path(path) / name).string();
    // lstat looks at the entry itself and stat at what it leads to, so a link to a folder is both
    // isSymlink and isDirectory. A failed call raises nothing: a dangling link is listed as a link
    // that is neither file nor folder.
    const bool link = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    struct stat target {};
    const bool ok = ::stat(full.c_str(), &target) == 0;
    entries.push_back({{"name", name},
                       {"isDirectory", ok && S_ISDIR(target.st_mode)},
                       {"isFile", ok && S_ISREG(target.st_mode)},
                       {"isSymlink", link}});
  }
  ::closedir(dir);
  return entries;
}

void write_all(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      os_fail("failed to write file", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

void flush_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const int flushed = ::fsync(fd);
  ::close(fd);
  if (flushed != 0) os_fail("failed to rename", path);
}

void replace_file(const std::string& path, const std::vector<std::uint8_t>& data, bool create, bool create_new,
                  unsigned mode) {
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A missing file is acceptable only with `create`; another stat error, such as a folder that may
  // not be searched, ends the call.
  if (!exists && (errno != ENOENT || !create)) os_fail("failed to open file", path);
  if (exists && create_new) {
    errno = EEXIST;
    os_fail("failed to open file", path);
  }
  // Resolves links so that the rename below replaces the file a link leads to and not the link,
  // and the temporary lands in that file's folder.
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const fs::path folder = fs::path(target).parent_path();
  const std::string stem = "." + fs::path(target).filename().string() + ".";
  // Separates threads of this process, as the pid separates processes: /data/a.json with pid 812
  // and count 3 gives /data/.a.json.812-3.tmp.
  static std::atomic<std::uint64_t> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = (folder / (stem + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp")).string();
    // The umask applies to a new file as for any open(); an existing one's mode is set below.
    fd = create_own_file(temp, O_WRONLY, exists ? 0600 : mode);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) os_fail("failed to open file", path);
  }
  try {
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) os_fail("failed to write file", path);
    write_all(fd, data.data(), data.size(), path);
    // Must come before the rename, or a crash could leave the new name on a file whose bytes never
    // reached the disk.
    if (::fsync(fd) != 0) os_fail("failed to write file", path);
    const int closed = ::close(fd);
    // Keeps the catch block from closing the descriptor a second time.
    fd = -1;
    if (closed != 0) os_fail("failed to write file", path);
    if (create_new) {
      // link fails when the target exists, so a file made since the stat above is not overwritten.
      if (::link(temp.c_str(), target.c_str()) != 0) os_fail("failed to open file", path);
      ::unlink(temp.c_str());
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      os_fail("failed to write file", path);
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace quorvane::shell::services
