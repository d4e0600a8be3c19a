/*
 * Answers the page's file commands. invoke passes a command to run, which finds its method in a
 * table and calls it; the result resolves the call, and an ArgError or FsError rejects it with its
 * text. A path is read, refused if it holds traversal, placed below its base directory and tested
 * against the scope, and only then does the command act on the file. Commands that open something
 * put it into the shared resource table and answer its number, which later calls send back as rid.
 */
#include "shell/services/fs_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "shell/services/args.h"
#include "shell/services/fs_files.h"
#include "shell/services/fs_watch.h"
#include "shell/services/own_files.h"
#include "shell/services/refusal.h"

namespace quorvane::shell::services {

namespace fs = std::filesystem;

namespace {

// Owns the descriptor and closes it when the last shared pointer goes, so a call still at work
// keeps it open after the table has let it go.
struct FileHandle : Resource {
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle() override { ::close(fd); }
  // Held by read, write and seek, which share the descriptor's one file position; without it two
  // writes could mix their pieces.
  std::mutex mutex;
  int fd;
};

// Keeps the stream, with its buffer and position, between calls that each take one line; the mutex
// keeps two of them from using it at once.
struct LineReader : Resource {
  std::mutex mutex;
  std::ifstream in;
};

nlohmann::json bytes_json(std::vector<std::uint8_t> bytes) { return nlohmann::json::binary(std::move(bytes)); }

// Keeps the permission bits alone, so a mode taken from file information works too: 33188
// (0100644) becomes 420 (0644). A missing, negative or non-numeric mode gives the fallback.
unsigned mode_of(const nlohmann::json& options, unsigned fallback) {
  auto m = options.find("mode");
  return m != options.end() && m->is_number_unsigned() ? m->get<unsigned>() & 07777 : fallback;
}

// A value of another type counts as absent: "append": 1 gives the fallback.
bool option(const nlohmann::json& options, const char* name, bool fallback) {
  auto o = options.find(name);
  return o != options.end() && o->is_boolean() ? o->get<bool>() : fallback;
}

// One call as the commands read it: its arguments, with "options" read first, for every command.
struct Request {
  const Args& args;
  const nlohmann::json& options;
  const BridgeCall& call;
};

}  // namespace

// The command methods share one signature so that kCommands can point to them. Many carry the
// names of system calls, which they hide inside the class, hence the leading :: on the real ones.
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
  using Run = nlohmann::json (Impl::*)(const Request&);
  struct Command {
    std::string_view name;
    Run run;
  };
  static const Command kCommands[];

  // The one reading of a base directory: a relative path is placed below the directory that
  // options[base_key] numbers; an absolute one, or one without a base, stays as it is.
  std::string placed(const Args& args, std::string text, const nlohmann::json& options,
                     std::string_view base_key) const {
    auto base = options.find(std::string(base_key));
    // Below /srv/docs, "notes/a.txt" becomes /srv/docs/notes/a.txt, while "/tmp/a" is returned
    // before the base is even checked.
    if (base == options.end() || base->is_null() || (!text.empty() && text[0] == '/')) return text;
    if (!base->is_number_integer()) args.fail(base_key, "a base directory number");
    auto dir = resolve_base_directory(base->get<std::int64_t>(), env_);
    if (!dir.ok()) throw FsError{dir.error()};
    // Joining an empty path would add a trailing slash, so the directory is returned alone.
    return text.empty() ? dir.value().string() : (dir.value() / text).string();
  }
  // A path argument as the command will use it: traversal refused at once, then placed. The
  // scope test comes after every argument has been read.
  std::string path_arg(const Request& r, std::string_view key, std::string_view base_key = "baseDir") const {
    std::string text = r.args.text(key);
    // Tests the text as the page sent it, before a base directory is put in front.
    if (auto refusal = check_no_traversal(text)) throw FsError{*refusal};
    return placed(r.args, std::move(text), r.options, base_key);
  }
  // Must run on the placed path and before the command acts on the file. The refusal carries no
  // `detail`, so invoke logs nothing for it.
  void admit(const std::string& path) const {
    if (auto refusal = check_fs_path(path, rules_, *runtime_)) throw FsError{*refusal};
  }
  // The path of a command that takes no other argument, admitted.
  std::string admitted_path(const Request& r) const {
    std::string path = path_arg(r, "path");
    admit(path);
    return path;
  }
  // The returned pointer keeps the resource alive for the rest of the call, even if its number is
  // closed meanwhile. A number that yields no T is refused.
  template <typename T>
  std::shared_ptr<T> handle(const Args& args) const {
    const std::int64_t rid = args.integer("rid");
    auto h = resources_->get<T>(rid);
    if (!h) throw FsError{invalid_resource(rid)};
    return h;
  }
  // Does not start with a slash, so os_fail keeps it out of the user's text.
  static std::string handle_name(const Args& args) { return "handle " + std::to_string(args.integer("rid")); }
  // A file the call creates new (createNew) is one of ours: held while its handle stays open.
  std::int64_t open_file(const std::string& path, int flags, unsigned mode, const std::string& owner) {
    // Both bits must be set: O_CREAT alone, as `create` passes it, may open a file that already
    // exists and goes through plain open.
    const bool create_new = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    int fd = create_new ? create_own_file(path, flags, mode) : ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) os_fail("failed to open file", path);
    return resources_->add(std::make_shared<FileHandle>(fd), owner);
  }

  // Commands on a handle.
  nlohmann::json read(const Request& r) {
    auto h = handle<FileHandle>(r.args);
    const std::uint64_t len = r.args.unsigned_integer("len");
    // A longer read answers fewer bytes, as a read may.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(len, kMaxAnswerBytes)));
    std::lock_guard lock(h->mutex);
    ssize_t n;
    do n = ::read(h->fd, buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) os_fail("failed to read file", handle_name(r.args));
    // With len 100 and 30 bytes left the answer has 30; at the end of the file it is empty.
    buf.resize(static_cast<std::size_t>(n));
    return bytes_json(std::move(buf));
  }
  nlohmann::json write(const Request& r) {
    auto h = handle<FileHandle>(r.args);
    const auto data = r.args.bytes("data");
    std::lock_guard lock(h->mutex);
    write_all(h->fd, data.data(), data.size(), handle_name(r.args));
    return data.size();
  }
  nlohmann::json seek(const Request& r) {
    auto h = handle<FileHandle>(r.args);
    const std::int64_t offset = r.args.integer("offset");
    const std::int64_t whence = r.args.integer("whence");
    if (whence < 0 || whence > 2) r.args.fail("whence", "0, 1 or 2");
    std::lock_guard lock(h->mutex);
    // In a file of 100 bytes, offset -10 with whence 2 answers 90; offset 0 with whence 1 answers
    // the present position unchanged.
    off_t at = ::lseek(h->fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    if (at < 0) os_fail("failed to seek", handle_name(r.args));
    return static_cast<std::int64_t>(at);
  }
  nlohmann::json fstat(const Request& r) {
    auto h = handle<FileHandle>(r.args);
    struct stat st {};
    if (::fstat(h->fd, &st) != 0) os_fail("failed to get information of", handle_name(r.args));
    return file_info(st);
  }
  nlohmann::json ftruncate(const Request& r) {
    auto h = handle<FileHandle>(r.args);
    // Without len the file is emptied. The file position stays where it was.
    const std::uint64_t len = r.args.find("len") ? r.args.unsigned_integer("len") : 0;
    if (::ftruncate(h->fd, static_cast<off_t>(len)) != 0) os_fail("failed to truncate", handle_name(r.args));
    return nullptr;
  }
  nlohmann::json read_text_file_lines_next(const Request& r) {
    auto reader = handle<LineReader>(r.args);
    std::lock_guard lock(reader->mutex);
    std::string line;
    // null marks the end; an empty line answers "", and a last line without a newline is still
    // answered.
    if (!std::getline(reader->in, line)) return nullptr;
    // Drops the CR of a CRLF ending, since the stream is opened in binary mode.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  nlohmann::json unwatch(const Request& r) {
    const std::int64_t rid = r.args.integer("rid");
    if (!resources_->get<FileWatch>(rid) || !resources_->close(rid)) throw FsError{invalid_resource(rid)};
    return nullptr;
  }

  // Commands on two paths.
  nlohmann::json rename(const Request& r) {
    const std::string from = path_arg(r, "oldPath", "oldPathBaseDir");
    const std::string to = path_arg(r, "newPath", "newPathBaseDir");
    admit(from);
    admit(to);
    flush_file(from);
    if (::rename(from.c_str(), to.c_str()) != 0) os_fail("failed to rename", from + " to " + to);
    return nullptr;
  }
  nlohmann::json copy_file(const Request& r) {
    const std::string from = path_arg(r, "fromPath", "fromPathBaseDir");
    const std::string to = path_arg(r, "toPath", "toPathBaseDir");
    admit(from);
    admit(to);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // This form reports through ec instead of throwing, so its value is passed on rather than
    // errno.
    if (ec) os_fail("failed to copy", from + " to " + to, ec.value());
    return nullptr;
  }
  // The paths are tested for traversal first, then the channel is required, then each path is
  // placed and admitted. The watch is built only after that loop, so one refused path leaves
  // nothing started.
  nlohmann::json watch(const Request& r) {
    auto target = channel_argument(r.call, "onEvent");
    std::vector<std::string> paths;
    for (const auto& text : r.args.texts("paths")) {
      if (auto refusal = check_no_traversal(text)) throw FsError{*refusal};
      paths.push_back(text);
    }
    if (!target) r.args.fail("onEvent", "a channel");
    for (auto& path : paths) {
      path = placed(r.args, std::move(path), r.options, "baseDir");
      admit(path);
    }
    auto watch = std::make_shared<FileWatch>(channel_, *target);
    for (const auto& path : paths) watch->add(path, option(r.options, "recursive", false));
    watch->start();
    return resources_->add(watch, r.call.label);
  }

  // Commands on one path.
  nlohmann::json exists(const Request& r) {
    const std::string path = admitted_path(r);
    struct stat st {};
    // Any failure of stat answers false, so a dangling link does not exist here; a path outside
    // the scope is still an error.
    return ::stat(path.c_str(), &st) == 0;
  }
  nlohmann::json stat(const Request& r) { return info_of(r, ::stat); }
  nlohmann::json lstat(const Request& r) { return info_of(r, ::lstat); }
  nlohmann::json info_of(const Request& r, int (*query)(const char*, struct stat*)) {
    const std::string path = admitted_path(r);
    struct stat st {};
    if (query(path.c_str(), &st) != 0) os_fail("failed to get information of", path);
    return file_info(st);
  }
  nlohmann::json mkdir(const Request& r) {
    const std::string path = admitted_path(r);
    const unsigned mode = mode_of(r.options, 0777);
    if (option(r.options, "recursive", false)) {
      std::error_code ec;
      fs::create_directories(path, ec);
      if (ec) os_fail("failed to create directory", path, ec.value());
      return nullptr;
    }
    if (::mkdir(path.c_str(), mode) != 0) os_fail("failed to create directory", path);
    return nullptr;
  }
  nlohmann::json create(const Request& r) {
    // Empties a file that exists; the umask cuts the mode of a new one, 0666 with 022 to 0644.
    return open_file(admitted_path(r), O_RDWR | O_CREAT | O_TRUNC, 0666, r.call.label);
  }
  nlohmann::json open(const Request& r) {
    const std::string path = admitted_path(r);
    // append implies write, and reading is the default only when nothing is written: no options
    // give O_RDONLY, append alone O_WRONLY | O_APPEND, read with write O_RDWR.
    const bool append = option(r.options, "append", false);
    const bool write = option(r.options, "write", false) || append;
    const bool read = option(r.options, "read", !write);
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (append) flags |= O_APPEND;
    if (option(r.options, "truncate", false)) flags |= O_TRUNC;
    if (option(r.options, "create", false)) flags |= O_CREAT;
    // O_EXCL makes the open fail when the path exists; open_file knows a new file by this pair of
    // flags.
    if (option(r.options, "createNew", false)) flags |= O_CREAT | O_EXCL;
    return open_file(path, flags, mode_of(r.options, 0666), r.call.label);
  }
  nlohmann::json read_dir(const Request& r) {
    const std::string path = admitted_path(r);
    return directory_entries(path);
  }
  nlohmann::json read_file(const Request& r) { return bytes_json(read_all(admitted_path(r))); }
  nlohmann::json read_text_file(const Request& r) {
    auto bytes = read_all(admitted_path(r));
    return std::string(bytes.begin(), bytes.end());
  }
  nlohmann::json read_text_file_lines(const Request& r) {
    const std::string path = admitted_path(r);
    auto reader = std::make_shared<LineReader>();
    reader->in.open(path, std::ios::binary);
    if (!reader->in) os_fail("failed to open file", path);
    return resources_->add(reader, r.call.label);
  }
  nlohmann::json remove(const Request& r) {
    const std::string path = admitted_path(r);
    struct stat st {};
    // lstat keeps a link to a folder from counting as a folder: the link itself is unlinked and
    // the folder stays.
    if (::lstat(path.c_str(), &st) != 0) os_fail("failed to remove", path);
    // Without recursive a folder goes to rmdir, which refuses one that is not empty.
    if (S_ISDIR(st.st_mode) && option(r.options, "recursive", false)) {
      std::error_code ec;
      fs::remove_all(path, ec);
      if (ec) os_fail("failed to remove", path, ec.value());
    } else if ((S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) {
      os_fail("failed to remove", path);
    }
    return nullptr;
  }
  // The remaining arguments are read before the scope test, so a bad one never reaches the disk.
  nlohmann::json truncate(const Request& r) {
    const std::string path = path_arg(r, "path");
    const std::uint64_t len = r.args.find("len") ? r.args.unsigned_integer("len") : 0;
    admit(path);
    if (::truncate(path.c_str(), static_cast<off_t>(len)) != 0) os_fail("failed to truncate", path);
    return nullptr;
  }
  nlohmann::json write_file(const Request& r) {
    const std::string path = path_arg(r, "path");
    const std::vector<std::uint8_t> data = r.args.bytes("data");
    admit(path);
    return write_whole(path, data, r.options);
  }
  nlohmann::json write_text_file(const Request& r) {
    const std::string path = path_arg(r, "path");
    const std::string text = r.args.text("data");
    admit(path);
    return write_whole(path, std::vector<std::uint8_t>(text.begin(), text.end()), r.options);
  }
  // Without append the target is replaced whole; with it the bytes go to its end in place.
  nlohmann::json write_whole(const std::string& path, const std::vector<std::uint8_t>& data,
                             const nlohmann::json& options) {
    const bool create = option(options, "create", true);
    const bool create_new = option(options, "createNew", false);
    if (!option(options, "append", false)) {
      // createNew implies create here, since replace_file refuses a missing target without it,
      // even if the page sent create as false.
      replace_file(path, data, create || create_new, create_new, mode_of(options, 0666));
      return nullptr;
    }
    // O_APPEND moves each write to the current end of the file; a failure part way leaves the
    // bytes already written there.
    const int flags = O_WRONLY | O_APPEND | (create ? O_CREAT : 0);
    int fd = create_new ? create_own_file(path, flags, mode_of(options, 0666))
                        : ::open(path.c_str(), flags | O_CLOEXEC, mode_of(options, 0666));
    if (fd < 0) os_fail("failed to open file", path);
    try {
      write_all(fd, data.data(), data.size(), path);
    } catch (...) {
      ::close(fd);
      throw;
    }
    // close can report a write error that was held back, so its result counts.
    if (::close(fd) != 0) os_fail("failed to write file", path);
    return nullptr;
  }

  PathRules rules_;
  std::shared_ptr<RuntimeFileScope> runtime_;
  DirEnvironment env_;
  std::shared_ptr<ResourceTable> resources_;
  std::shared_ptr<PageChannel> channel_;
};

// The page can call a method only when it is listed here; the name on the left is the one the page
// sends, and the order of entries does not matter.
const FsService::Impl::Command FsService::Impl::kCommands[] = {
    {"read", &Impl::read},
    {"write", &Impl::write},
    {"seek", &Impl::seek},
    {"fstat", &Impl::fstat},
    {"ftruncate", &Impl::ftruncate},
    {"read_text_file_lines_next", &Impl::read_text_file_lines_next},
    {"unwatch", &Impl::unwatch},
    {"rename", &Impl::rename},
    {"copy_file", &Impl::copy_file},
    {"watch", &Impl::watch},
    {"mkdir", &Impl::mkdir},
    {"create", &Impl::create},
    {"open", &Impl::open},
    {"stat", &Impl::stat},
    {"lstat", &Impl::lstat},
    {"exists", &Impl::exists},
    {"read_dir", &Impl::read_dir},
    {"read_file", &Impl::read_file},
    {"read_text_file", &Impl::read_text_file},
    {"read_text_file_lines", &Impl::read_text_file_lines},
    {"remove", &Impl::remove},
    {"truncate", &Impl::truncate},
    {"write_file", &Impl::write_file},
    {"write_text_file", &Impl::write_text_file},
};

nlohmann::json FsService::Impl::run(std::string_view command, const BridgeCall& call) {
  Args args(command, call.args);
  const Request request{args, args.object("options"), call};
  const auto* entry =
      std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& c) { return c.name == command; });
  if (entry == std::end(kCommands)) throw FsError{"Command plugin:fs|" + std::string(command) + " not found"};
  return (this->*entry->run)(request);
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
    // os_fail fills `detail`; refusals over scope, size or a handle number leave it empty and are
    // not logged here.
    if (!e.detail.empty()) log_refusal("fs", e.detail);
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
