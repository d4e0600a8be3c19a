/*
 * Carries a signal to the Qt loop through a pipe: the handler writes a byte, the notifier wakes
 * received(), and that drains the pipe and calls on_end_. The descriptors are file-level because a
 * signal handler is passed no object.
 */
#include "shell/qt/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quorvane::shell::qt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipe_fds[2] = {-1, -1};

extern "C" void on_end_signal(int) {
  // The write can change errno under the code that the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request; the loop needs only one.
  (void)!::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

void set_handlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

EndSignals::EndSignals(std::function<void()> on_end, QObject* parent) : QObject(parent), on_end_(std::move(on_end)) {
  // The pipe comes before the handlers, which write to it; non-blocking, it cannot stall the
  // handler or the draining read.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the end signals");
  notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { received(); });
  set_handlers(on_end_signal);
}

EndSignals::~EndSignals() {
  // Handlers go first, so no later signal writes to a closed descriptor.
  set_handlers(SIG_DFL);
  delete notifier_;
  for (int& fd : pipe_fds) {
    ::close(fd);
    fd = -1;
  }
}

void EndSignals::received() {
  char bytes[16];
  while (::read(pipe_fds[0], bytes, sizeof bytes) > 0) {
  }
  notifier_->setEnabled(false);
  set_handlers(SIG_DFL);
  on_end_();
}

}  // namespace quorvane::shell::qt
