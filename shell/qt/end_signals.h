#pragma once
// SIGTERM, SIGINT and SIGHUP as an orderly end request on the main loop. The handler only
// writes a byte into a pipe; the loop reads it and calls `on_end`. From then on the three
// signals have their default action again, so a second one ends the process at once.
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace quorvane::shell::qt {

class EndSignals : public QObject {
 public:
  // Installs the handlers; at most one instance at a time.
  EndSignals(std::function<void()> on_end, QObject* parent);
  ~EndSignals() override;

 private:
  void received();

  std::function<void()> on_end_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvane::shell::qt
