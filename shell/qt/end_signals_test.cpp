// The end signals on a real Qt loop: each of SIGTERM, SIGINT and SIGHUP becomes one end request
// on the loop, and once it came the three have their default action again.
#include "shell/qt/end_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace quorvane::shell::qt {
namespace {

bool default_action(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

TEST(EndSignals, EachSignalEndsTheLoopOnceAndRestoresTheDefaultAction) {
  int argc = 1;
  char name[] = "end_signals_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    int requests = 0;
    {
      EndSignals end_signals(
          [&] {
        requests += 1;
        QCoreApplication::exit(7);
          },
          nullptr);
      for (int other : {SIGTERM, SIGINT, SIGHUP}) EXPECT_FALSE(default_action(other));
      QTimer::singleShot(0, [signal] { std::raise(signal); });
      EXPECT_EQ(QCoreApplication::exec(), 7);
      EXPECT_EQ(requests, 1);
      // A second signal now would take its default action: the process ends at once.
      for (int other : {SIGTERM, SIGINT, SIGHUP}) EXPECT_TRUE(default_action(other));
    }
  }
}

}  // namespace
}  // namespace quorvane::shell::qt
