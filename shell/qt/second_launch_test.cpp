// A second launch under the real Qt shell (offscreen): the services registered before single
// instance initialise, the launch goes to the running instance (here a plain socket standing in
// for it) with its full arguments, and the launch ends with 0 before any later service, window
// or setup step.
#include "shell/qt/qt_shell.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/instance_message.h"

namespace quorvane::shell::qt {
namespace {

constexpr char kIdentifier[] = "dev.quorvane.second-launch-test";

// Listens where the running instance would and keeps the one message it gets.
class RunningInstance {
 public:
  // Listens before the constructor returns, so a launch started right after it finds the socket.
  // The reader thread then takes one peer and reads until that peer closes.
  explicit RunningInstance(const std::filesystem::path& socket_path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the address was zeroed above, so the path
    // stays terminated.
    socket_path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0) {
      ADD_FAILURE() << "cannot listen on " << socket_path;
      return;
    }
    reader_ = std::thread([this] {
      int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      char buffer[4096];
      // read gives 0 once the launch closes its end, which is how the end of the message is known.
      for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) received_.append(buffer, std::size_t(n));
      ::close(peer);
    });
  }
  ~RunningInstance() {
    // The thread may still be using the listening descriptor, so it is joined before the close.
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  // Waits for the message to end.
  std::string message() {
    // received_ belongs to the reader thread until the join. A second call finds nothing to join
    // and returns the same text.
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  int fd_ = -1;
  std::thread reader_;
  std::string received_;
};

TEST(SecondLaunch, HandsOverAfterTheEarlierServicesAndEndsWithZero) {
  // The process id in the name keeps test runs at the same moment apart.
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     ("quorvane-second-launch-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  // Mode 0700 matters: runtime_dir passes over a folder that gives group or others any right, and
  // the launch would look for the socket elsewhere.
  std::filesystem::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The name must match what the plugin builds: the identifier and ".sock" in the runtime folder.
  RunningInstance running(home / "run" / (std::string(kIdentifier) + ".sock"));

  std::vector<std::string> steps;
  // Makes a plugin that notes its name when initialised and returns nothing, which lets the start
  // go on; an exit code would end it.
  auto recorded = [&steps](std::string name) {
    return Plugin{name, nullptr, [&steps, name](App&) -> std::optional<int> {
                    steps.push_back(name);
                    return std::nullopt;
                  }};
  };
  Builder builder;
  builder.add_plugin(recorded("dialog"));
  builder.add_plugin(recorded("updater"));
  builder.add_plugin(single_instance_plugin(kIdentifier,
                                            [&steps](App&, const std::vector<std::string>&, const std::string&) {
    steps.push_back("second-instance handler");
  }));
  // Added after single instance, so its name in steps would show that the start went on past the
  // hand-over.
  builder.add_plugin(recorded("autostart"));
  builder.setup([&steps](App&) -> MaybeError {
    steps.push_back("setup");
    return std::nullopt;
  });
  ShellConfig config;
  config.identifier = kIdentifier;
  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.visible = false;
  config.windows.push_back(main);

  // One argument holds a space and one holds bytes that are not UTF-8, so the message has to carry
  // arguments byte for byte.
  const std::vector<std::string> args{"/usr/bin/quorvane", "some file", "\xff\xfe not text", "--Background"};
  RunOutcome outcome = run_application(std::move(builder), std::move(config), ShellServices{}, args);

  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(outcome.run_error);
  EXPECT_FALSE(outcome.setup_error);
  // An "autostart", "setup" or handler entry here would mean that this process went on as an
  // instance of its own.
  EXPECT_EQ(steps, (std::vector<std::string>{"dialog", "updater"}));
  auto launch = decode_launch(running.message());
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args, args);
  EXPECT_EQ(launch->cwd, std::filesystem::current_path().string());
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace quorvane::shell::qt
