#pragma once
// Reports the tray icon's own presses and releases, so the left button acts on release and the
// menu opens on the right button's release only.
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "shell/app.h"

namespace quorvane::shell::qt {

// Installed on the application: it sees the mouse events of Qt's tray icon widget.
class TrayPointerFilter : public QObject {
 public:
  using Report = std::function<void(const TrayPointerEvent&)>;
  TrayPointerFilter(Report report, QMenu* menu, bool menu_on_left, std::string id, QObject* parent)
      : QObject(parent), report_(std::move(report)), menu_(menu), menu_on_left_(menu_on_left), id_(std::move(id)) {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Report report_;
  QPointer<QMenu> menu_;
  bool menu_on_left_;
  std::string id_;
};

}  // namespace quorvane::shell::qt
