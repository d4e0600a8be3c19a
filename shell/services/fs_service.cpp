#include "shell/services/fs_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/services/args.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

namespace {

// An OS failure, passed to the page as its text.
struct FsError {
  std::string text;
};

[[noreturn]] void os_fail(const std::string& what, const std::string& path) {
  throw FsError{what + " " + path + ": " + std::strerror(errno)};
}

struct FileHandle : Resource {
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle() override { ::close(fd); }
  std::mutex mutex;
  int fd;
};

struct LineReader : Resource {
  std::mutex mutex;
  std::ifstream in;
};

nlohmann::json file_info(const struct stat& st) {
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

// The most one answer carries to the page: Chromium 102 behind Qt 6.4's channel takes a 64 MiB
// read (about 90 MB of Base64) and never delivers an answer of 80 MiB. Larger files are read in
// parts through a handle.
constexpr std::size_t kMaxAnswerBytes = 64u << 20;

nlohmann::json bytes_json(std::vector<std::uint8_t> bytes) { return nlohmann::json::binary(std::move(bytes)); }

[[noreturn]] void too_large(const std::string& path, std::uint64_t size) {
  throw FsError{"failed to read file " + path + ": the file is " + std::to_string(size) + " bytes, more than the " +
                std::to_string(kMaxAnswerBytes) + " that one answer carries; read it in parts with open and read"};
}

std::vector<std::uint8_t> read_all(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) os_fail("failed to open file", path);
  struct stat st {};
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

// Puts what was written to a file on the disk, so a rename that follows never exposes a file
// whose bytes a crash could still lose; a file that cannot be opened is left to the rename.
void flush_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const int flushed = ::fsync(fd);
  ::close(fd);
  if (flushed != 0) os_fail("failed to rename", path);
}

// Writes a whole file so that a reader, or the disk after a crash, sees the old contents or the
// new ones and never a part: the bytes go to a temporary file in the same folder, are flushed,
// and the temporary is renamed over the target (a link for createNew, which must not replace
// one). An existing target keeps its mode; a symbolic link is written through, as open() would.
void replace_file(const std::string& path, const std::vector<std::uint8_t>& data, bool create, bool create_new,
                  unsigned mode) {
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && (errno != ENOENT || !create)) os_fail("failed to open file", path);
  if (exists && create_new) {
    errno = EEXIST;
    os_fail("failed to open file", path);
  }
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const fs::path folder = fs::path(target).parent_path();
  const std::string stem = "." + fs::path(target).filename().string() + ".";
  static std::atomic<std::uint64_t> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = (folder / (stem + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp")).string();
    // The umask applies to a new file as for any open(); an existing one's mode is set below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : mode);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) os_fail("failed to open file", path);
  }
  try {
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) os_fail("failed to write file", path);
    write_all(fd, data.data(), data.size(), path);
    if (::fsync(fd) != 0) os_fail("failed to write file", path);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) os_fail("failed to write file", path);
    if (create_new) {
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

// Follows changes below some paths with inotify on a thread of its own.
class Watch : public Resource {
 public:
  Watch(std::shared_ptr<PageChannel> channel, ChannelRef target)
      : channel_(std::move(channel)), target_(std::move(target)) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0 || wake_ < 0) throw FsError{std::string("failed to watch: ") + std::strerror(errno)};
  }
  ~Watch() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    if (wake_ >= 0) ::close(wake_);
  }
  void add(const std::string& path, bool recursive) {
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
  void start() {
    thread_ = std::thread([this] { loop(); });
  }

 private:
  void add_one(const std::string& path) {
    constexpr std::uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_MOVE_SELF;
    int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0) os_fail("failed to watch", path);
    std::lock_guard lock(mutex_);
    dirs_[wd] = path;
  }
  void loop() {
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
        p += sizeof(struct inotify_event) + event->len;
        report(*event);
      }
    }
  }
  void report(const struct inotify_event& event) {
    std::string base;
    {
      std::lock_guard lock(mutex_);
      auto it = dirs_.find(event.wd);
      if (it == dirs_.end()) return;
      base = it->second;
    }
    const std::string path = event.len ? (fs::path(base) / event.name).string() : base;
    const char* kind = nullptr;
    if (event.mask & IN_CREATE) kind = "create";
    else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) kind = "modify";
    else if (event.mask & (IN_DELETE | IN_DELETE_SELF)) kind = "remove";
    else if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) kind = "rename";
    if (!kind) return;
    if (recursive_ && (event.mask & IN_CREATE) && (event.mask & IN_ISDIR)) {
      try {
        add_one(path);
      } catch (const FsError&) {
        // A folder that vanished at once needs no watch.
      }
    }
    channel_->send(target_, {{"type", kind}, {"paths", {path}}});
  }

  std::shared_ptr<PageChannel> channel_;
  ChannelRef target_;
  int fd_ = -1, wake_ = -1;
  bool recursive_ = false;
  std::mutex mutex_;
  std::map<int, std::string> dirs_;
  std::thread thread_;
};

}  // namespace

class FsService::Impl {
 public:
  Impl(PathRules rules, std::shared_ptr<RuntimeFileScope> runtime, DirEnvironment env,
       std::shared_ptr<ResourceTable> resources, std::shared_ptr<PageChannel> channel)
      : rules_(std::move(rules)),
        runtime_(std::move(runtime)),
        env_(std::move(env)),
        resources_(std::move(resources)),
        channel_(std::move(channel)) {}

  nlohmann::json run(std::string_view command, const BridgeCall& call);

 private:
  // A path argument as the command will use it: traversal refused at once; a relative path is
  // placed below its base directory. The scope test comes after every argument has been read.
  std::string path_arg(const Args& args, std::string_view key, const nlohmann::json& options,
                       std::string_view base_key = "baseDir") const {
    const std::string text = args.text(key);
    if (auto refusal = check_no_traversal(text)) throw FsError{*refusal};
    auto base = options.find(std::string(base_key));
    if (base == options.end() || base->is_null() || (!text.empty() && text[0] == '/')) return text;
    if (!base->is_number_integer()) args.fail(base_key, "a base directory number");
    auto dir = resolve_base_directory(base->get<std::int64_t>(), env_);
    if (!dir.ok()) throw FsError{dir.error()};
    return text.empty() ? dir.value().string() : (dir.value() / text).string();
  }
  void admit(const std::string& path) const {
    if (auto refusal = check_fs_path(path, rules_, *runtime_)) throw FsError{*refusal};
  }
  template <typename T>
  std::shared_ptr<T> handle(const Args& args) const {
    const std::int64_t rid = args.integer("rid");
    auto h = resources_->get<T>(rid);
    if (!h) throw FsError{invalid_resource(rid)};
    return h;
  }
  static unsigned mode_of(const nlohmann::json& options, unsigned fallback) {
    auto m = options.find("mode");
    return m != options.end() && m->is_number_unsigned() ? m->get<unsigned>() & 07777 : fallback;
  }
  static bool option(const nlohmann::json& options, const char* name, bool fallback) {
    auto o = options.find(name);
    return o != options.end() && o->is_boolean() ? o->get<bool>() : fallback;
  }

  std::int64_t open_file(const std::string& path, int flags, unsigned mode, const std::string& owner) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) os_fail("failed to open file", path);
    return resources_->add(std::make_shared<FileHandle>(fd), owner);
  }

  PathRules rules_;
  std::shared_ptr<RuntimeFileScope> runtime_;
  DirEnvironment env_;
  std::shared_ptr<ResourceTable> resources_;
  std::shared_ptr<PageChannel> channel_;
};

nlohmann::json FsService::Impl::run(std::string_view command, const BridgeCall& call) {
  Args args(command, call.args);
  const nlohmann::json& options = args.object("options");

  // Commands on a handle.
  if (command == "read") {
    auto h = handle<FileHandle>(args);
    const std::uint64_t len = args.unsigned_integer("len");
    // A longer read answers fewer bytes, as a read may.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(len, kMaxAnswerBytes)));
    std::lock_guard lock(h->mutex);
    ssize_t n;
    do n = ::read(h->fd, buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) os_fail("failed to read file", "handle " + std::to_string(args.integer("rid")));
    buf.resize(static_cast<std::size_t>(n));
    return bytes_json(std::move(buf));
  }
  if (command == "write") {
    auto h = handle<FileHandle>(args);
    const auto data = args.bytes("data");
    std::lock_guard lock(h->mutex);
    write_all(h->fd, data.data(), data.size(), "handle " + std::to_string(args.integer("rid")));
    return data.size();
  }
  if (command == "seek") {
    auto h = handle<FileHandle>(args);
    const std::int64_t offset = args.integer("offset");
    const std::int64_t whence = args.integer("whence");
    if (whence < 0 || whence > 2) args.fail("whence", "0, 1 or 2");
    std::lock_guard lock(h->mutex);
    off_t at = ::lseek(h->fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    if (at < 0) os_fail("failed to seek", "handle " + std::to_string(args.integer("rid")));
    return static_cast<std::int64_t>(at);
  }
  if (command == "fstat") {
    auto h = handle<FileHandle>(args);
    struct stat st {};
    if (::fstat(h->fd, &st) != 0)
      os_fail("failed to get information of", "handle " + std::to_string(args.integer("rid")));
    return file_info(st);
  }
  if (command == "ftruncate") {
    auto h = handle<FileHandle>(args);
    const std::uint64_t len = args.find("len") ? args.unsigned_integer("len") : 0;
    if (::ftruncate(h->fd, static_cast<off_t>(len)) != 0)
      os_fail("failed to truncate", "handle " + std::to_string(args.integer("rid")));
    return nullptr;
  }
  if (command == "read_text_file_lines_next") {
    auto r = handle<LineReader>(args);
    std::lock_guard lock(r->mutex);
    std::string line;
    if (!std::getline(r->in, line)) return nullptr;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (command == "unwatch") {
    const std::int64_t rid = args.integer("rid");
    if (!resources_->get<Watch>(rid) || !resources_->close(rid)) throw FsError{invalid_resource(rid)};
    return nullptr;
  }

  // Commands on two paths.
  if (command == "rename" || command == "copy_file") {
    const bool rename = command == "rename";
    const std::string from =
        path_arg(args, rename ? "oldPath" : "fromPath", options, rename ? "oldPathBaseDir" : "fromPathBaseDir");
    const std::string to =
        path_arg(args, rename ? "newPath" : "toPath", options, rename ? "newPathBaseDir" : "toPathBaseDir");
    admit(from);
    admit(to);
    if (rename) {
      flush_file(from);
      if (::rename(from.c_str(), to.c_str()) != 0) os_fail("failed to rename", from + " to " + to);
    } else {
      std::error_code ec;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) throw FsError{"failed to copy " + from + " to " + to + ": " + ec.message()};
    }
    return nullptr;
  }

  if (command == "watch") {
    auto target = channel_argument(call, "onEvent");
    std::vector<std::string> paths;
    for (const auto& text : args.texts("paths")) {
      if (auto refusal = check_no_traversal(text)) throw FsError{*refusal};
      paths.push_back(text);
    }
    if (!target) args.fail("onEvent", "a channel");
    auto base = options.find("baseDir");
    for (auto& p : paths) {
      if (base != options.end() && base->is_number_integer() && (p.empty() || p[0] != '/')) {
        auto dir = resolve_base_directory(base->get<std::int64_t>(), env_);
        if (!dir.ok()) throw FsError{dir.error()};
        p = p.empty() ? dir.value().string() : (dir.value() / p).string();
      }
      admit(p);
    }
    auto watch = std::make_shared<Watch>(channel_, *target);
    for (const auto& p : paths) watch->add(p, option(options, "recursive", false));
    watch->start();
    return resources_->add(watch, call.label);
  }

  // Commands on one path.
  static const char* const kOnePath[] = {"mkdir",  "create",   "open",       "stat",           "lstat",
                                         "exists", "read_dir", "read_file",  "read_text_file", "read_text_file_lines",
                                         "remove", "truncate", "write_file", "write_text_file"};
  bool known = false;
  for (const char* name : kOnePath) known = known || command == name;
  if (!known) throw FsError{"Command plugin:fs|" + std::string(command) + " not found"};

  const std::string path = path_arg(args, "path", options);
  // The remaining arguments are read before the scope test, so a bad one never reaches the disk.
  std::vector<std::uint8_t> data;
  if (command == "write_file") data = args.bytes("data");
  if (command == "write_text_file") {
    const std::string text = args.text("data");
    data.assign(text.begin(), text.end());
  }
  const std::uint64_t len = command == "truncate" && args.find("len") ? args.unsigned_integer("len") : 0;
  admit(path);

  if (command == "exists") {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  if (command == "stat" || command == "lstat") {
    struct stat st {};
    if ((command == "stat" ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
      os_fail("failed to get information of", path);
    }
    return file_info(st);
  }
  if (command == "mkdir") {
    const unsigned mode = mode_of(options, 0777);
    if (option(options, "recursive", false)) {
      std::error_code ec;
      fs::create_directories(path, ec);
      if (ec) throw FsError{"failed to create directory " + path + ": " + ec.message()};
      return nullptr;
    }
    if (::mkdir(path.c_str(), mode) != 0) os_fail("failed to create directory", path);
    return nullptr;
  }
  if (command == "create") return open_file(path, O_RDWR | O_CREAT | O_TRUNC, 0666, call.label);
  if (command == "open") {
    const bool append = option(options, "append", false);
    const bool write = option(options, "write", false) || append;
    const bool read = option(options, "read", !write);
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (append) flags |= O_APPEND;
    if (option(options, "truncate", false)) flags |= O_TRUNC;
    if (option(options, "create", false)) flags |= O_CREAT;
    if (option(options, "createNew", false)) flags |= O_CREAT | O_EXCL;
    return open_file(path, flags, mode_of(options, 0666), call.label);
  }
  if (command == "read_dir") {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) os_fail("failed to read directory", path);
    nlohmann::json entries = nlohmann::json::array();
    while (struct dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      const std::string full = (fs::path(path) / name).string();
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
  if (command == "read_file") return bytes_json(read_all(path));
  if (command == "read_text_file") {
    auto bytes = read_all(path);
    return std::string(bytes.begin(), bytes.end());
  }
  if (command == "read_text_file_lines") {
    auto reader = std::make_shared<LineReader>();
    reader->in.open(path, std::ios::binary);
    if (!reader->in) os_fail("failed to open file", path);
    return resources_->add(reader, call.label);
  }
  if (command == "remove") {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) os_fail("failed to remove", path);
    if (S_ISDIR(st.st_mode) && option(options, "recursive", false)) {
      std::error_code ec;
      fs::remove_all(path, ec);
      if (ec) throw FsError{"failed to remove " + path + ": " + ec.message()};
    } else if ((S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) {
      os_fail("failed to remove", path);
    }
    return nullptr;
  }
  if (command == "truncate") {
    if (::truncate(path.c_str(), static_cast<off_t>(len)) != 0) os_fail("failed to truncate", path);
    return nullptr;
  }
  // write_file, write_text_file
  const bool create = option(options, "create", true);
  const bool create_new = option(options, "createNew", false);
  if (!option(options, "append", false)) {
    replace_file(path, data, create || create_new, create_new, mode_of(options, 0666));
    return nullptr;
  }
  int flags = O_WRONLY | O_APPEND;
  if (create) flags |= O_CREAT;
  if (create_new) flags |= O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode_of(options, 0666));
  if (fd < 0) os_fail("failed to open file", path);
  try {
    write_all(fd, data.data(), data.size(), path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) os_fail("failed to write file", path);
  return nullptr;
}

FsService::FsService(PathRules rules, std::shared_ptr<RuntimeFileScope> runtime, DirEnvironment env,
                     std::shared_ptr<ResourceTable> resources, std::shared_ptr<PageChannel> channel)
    : impl_(std::make_shared<Impl>(std::move(rules), std::move(runtime), std::move(env), std::move(resources),
                                   std::move(channel))) {}

void FsService::invoke(std::string_view command, BridgeCall call) {
  try {
    call.responder.resolve(impl_->run(command, call));
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  } catch (const FsError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
