/*
 * Turns inotify events into messages on the page's channel. The owner constructs the watch, adds
 * its paths and then calls start, whose thread reads events in loop and passes each to report.
 * There dirs_ leads from the watch number back to a path. mutex_ guards dirs_ only; recursive_ is
 * a plain flag that the thread reads, so add belongs before start.
 */
#include "shell/services/fs_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/services/fs_files.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

FileWatch::FileWatch(std::shared_ptr<PageChannel> channel, ChannelRef target)
    : channel_(std::move(channel)), target_(std::move(target)) {
  fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0 || wake_ < 0) throw FsError{std::string("failed to watch: ") + std::strerror(errno)};
}

FileWatch::~FileWatch() {
  // Writing to the eventfd wakes the endless poll. The join must come before the closes, or the
  // thread could poll a descriptor number already closed.
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (wake_ >= 0) ::close(wake_);
}

void FileWatch::add(const std::string& path, bool recursive) {
  add_one(path);
  if (!recursive) return;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::is_directory(st)) return;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) add_one(it->path().string());
  }
  recursive_ = true;
}

void FileWatch::start() {
  thread_ = std::thread([this] { loop(); });
}

void FileWatch::add_one(const std::string& path) {
  constexpr std::uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_MOVE_SELF;
  int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
  if (wd < 0) os_fail("failed to watch", path);
  std::lock_guard lock(mutex_);
  // inotify gives the same number for a folder it already watches, so adding it twice keeps one
  // entry.
  dirs_[wd] = path;
}

void FileWatch::loop() {
  alignas(struct inotify_event) char buf[16384];
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) return;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) continue;
    for (char* p = buf; p < buf + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(p);
      // Records vary in size: event->len counts the name and its padding, and is 0 without a name.
      p += sizeof(struct inotify_event) + event->len;
      report(*event);
    }
  }
}

void FileWatch::report(const struct inotify_event& event) {
  std::string base;
  {
    std::lock_guard lock(mutex_);
    auto it = dirs_.find(event.wd);
    if (it == dirs_.end()) return;
    base = it->second;
  }
  // No name means the event concerns the watched path itself.
  const std::string path = event.len ? (fs::path(base) / event.name).string() : base;
  const char* kind = nullptr;
  if (event.mask & IN_CREATE) kind = "create";
  else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) kind = "modify";
  else if (event.mask & (IN_DELETE | IN_DELETE_SELF)) kind = "remove";
  else if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) kind = "rename";
  // Other notices, such as a watch having ended, are not passed on.
  if (!kind) return;
  // New folders must be added by hand, since an inotify watch does not reach below its own folder.
  if (recursive_ && (event.mask & IN_CREATE) && (event.mask & IN_ISDIR)) {
    try {
      add_one(path);
    } catch (const FsError&) {
      // A folder that vanished at once needs no watch.
    }
  }
  channel_->send(target_, {{"type", kind}, {"paths", {path}}});
}

}  // namespace quorvane::shell::services
