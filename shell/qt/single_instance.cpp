// One running instance per identifier and user: a local socket in the user's runtime folder.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "shell/instance_message.h"
#include "shell/qt/qt_shell.h"

namespace quorvane::shell::qt {

namespace {

// lstat looks at the path itself, so a symbolic link fails even when it leads to a private folder.
// The mask 077 covers group and others: 0700 passes, while 0750 leaves 050 and fails.
bool private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A private folder that this function creates when missing; the user's or an error.
std::filesystem::path own_private_dir(const std::filesystem::path& dir) {
  // A folder that already exists is no error yet; the check below judges what is there, whoever
  // made it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("single instance: cannot create the runtime folder " + dir.string() + ": " +
                             std::strerror(errno));
  }
  if (!private_dir(dir))
    throw std::runtime_error("single instance: the runtime folder " + dir.string() + " is not private to this user");
  return dir;
}


// The kernel supplies the peer's user id, so the answer does not rest on anything the peer sends.
bool peer_is_this_user(qintptr fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Empty when the folder cannot be told, for example after it was deleted; the launch is handed
// over all the same.
std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// Hands this launch to a running instance; false when none answers.
bool hand_over(const QString& name, const std::vector<std::string>& args) {
  // Each step blocks up to its own time limit. Only a failed connection gives false: once
  // connected, even a failed write gives true, because an instance is there and this launch must
  // not become a second one.
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(2000)) return false;
  const std::string message = encode_launch(LaunchRequest{args, current_dir()});
  socket.write(message.data(), qint64(message.size()));
  // One wait may cover only part of the message, so waiting goes on until no bytes are left to
  // write.
  bool sent = socket.waitForBytesWritten(5000);
  while (sent && socket.bytesToWrite() > 0) sent = socket.waitForBytesWritten(5000);
  if (!sent)
    std::cerr << "failed to hand the launch to the running instance: " << socket.errorString().toStdString() << "\n";
  // The serving side decodes when the peer disconnects, so closing is what marks the end of the
  // message.
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
  return true;
}

// A launch hands over in milliseconds; a peer that holds a connection open longer, or more
// peers at once than launches ever are, only use up descriptors.
constexpr int kLaunchDeadlineMs = 5000;
constexpr int kMaxServed = 8;

// Gathers the bytes of each connection in a buffer and decodes them once, when the peer
// disconnects. The callbacks share ownership of the count, the buffer and the expiry flag, which
// therefore outlive this function.
void serve(QLocalServer* server, App* app, SecondInstanceHandler handler) {
  auto served = std::make_shared<int>(0);
  QObject::connect(server, &QLocalServer::newConnection, server, [server, app, handler, served] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      // The count is tested before it grows: with 8 sockets alive the ninth is dropped. A dropped
      // socket was not counted, so it must not reach the connect below that counts down.
      if (*served >= kMaxServed || !peer_is_this_user(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      ++*served;
      // Counts down when the socket object is destroyed, not when it disconnects, so one waiting
      // for deleteLater still takes a place.
      QObject::connect(socket, &QObject::destroyed, server, [served] { --*served; });
      auto buffer = std::make_shared<std::string>();
      auto expired = std::make_shared<bool>(false);
      // With the socket as context, the timer does nothing once the socket is destroyed. The flag
      // is set before abort, as abort can emit disconnected, whose handler would otherwise decode
      // half a message.
      QTimer::singleShot(kLaunchDeadlineMs, socket, [socket, expired] {
        *expired = true;
        socket->abort();
        socket->deleteLater();
      });
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        QByteArray data = socket->readAll();
        // The sum is tested before appending, so a message of exactly kMaxLaunchMessage bytes
        // still fits.
        if (buffer->size() + std::size_t(data.size()) > kMaxLaunchMessage) {
          socket->abort();
          return;
        }
        buffer->append(data.constData(), std::size_t(data.size()));
      });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, expired, app, handler] {
        // Picks up bytes still unread when the connection closed.
        QByteArray rest = socket->readAll();
        buffer->append(rest.constData(), std::size_t(rest.size()));
        socket->deleteLater();
        if (*expired) return;
        auto launch = decode_launch(*buffer);
        if (!launch) return;
        run_handler([&] { handler(*app, launch->args, launch->cwd); });
      });
    }
  });
}

// Holds an exclusive lock on a file beside the socket, so two launches at the same moment
// decide one after the other who serves.
class StartLock {
 public:
  // flock belongs to the open descriptor, so the close in the destructor releases it, as does the
  // end of the process. O_CLOEXEC keeps the descriptor from passing to a program started
  // meanwhile.
  explicit StartLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ < 0)
      throw std::runtime_error("single instance: cannot open " + path.string() + ": " + std::strerror(errno));
    // A signal may break off the wait for another launch's lock; EINTR just tries again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR)
        throw std::runtime_error(std::string("single instance: cannot lock: ") + std::strerror(errno));
    }
  }
  ~StartLock() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// Takes XDG_RUNTIME_DIR only when it is absolute and private, otherwise a folder in the cache:
// identifier "app" and home /home/u give /home/u/.cache/app-runtime. Two launches meet only if
// both arrive at the same folder.
std::filesystem::path runtime_dir(const std::string& identifier) {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/' && private_dir(dir)) return dir;
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    throw std::runtime_error("single instance: no private runtime folder and no home folder for one");
  }
  std::error_code ec;
  // The error is not looked at here: if the cache folder is missing, own_private_dir fails next
  // and gives the reason.
  std::filesystem::create_directories(cache, ec);
  return own_private_dir(cache / (identifier + "-runtime"));
}

Plugin single_instance_plugin(std::string identifier, SecondInstanceHandler handler) {
  Plugin plugin;
  plugin.name = "single-instance";
  plugin.init = [identifier = std::move(identifier), handler = std::move(handler)](App& app) -> std::optional<int> {
    const std::filesystem::path dir = runtime_dir(identifier);
    const QString name = QString::fromStdString((dir / (identifier + ".sock")).string());
    // Held until init returns, so asking for an instance and starting to listen are one step to
    // other launches. Without it two launches could both find nobody, and the later one would
    // remove the socket of the first.
    StartLock lock(dir / (identifier + ".lock"));
    if (hand_over(name, app.args())) return 0;
    // Owned by the application object, as the server has to go on listening after init returns.
    auto* server = new QLocalServer(qApp);
    // Takes effect only when set before listen, which creates the socket with these rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
      // Nobody answered, so a socket left there belongs to an instance that is gone.
      QLocalServer::removeServer(name);
      if (!server->listen(name)) {
        throw std::runtime_error("single instance: cannot listen on " + name.toStdString() + ": " +
                                 server->errorString().toStdString());
      }
    }
    // The callbacks keep a plain pointer to app, so app must outlive the server.
    serve(server, &app, handler);
    return std::nullopt;
  };
  return plugin;
}

}  // namespace quorvane::shell::qt
