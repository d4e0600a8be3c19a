/*
 * Turns Qt events on the tray icon's widget into TrayPointerEvent reports and opens the menu on a
 * button's release. eventFilter picks out the widget by class name, notes its place on the screen
 * and branches by event type: button events are swallowed, while pointer movement is reported and
 * passed on.
 */
#include "shell/qt/tray_pointer_filter.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

namespace quorvane::shell::qt {

bool TrayPointerFilter::eventFilter(QObject* watched, QEvent* event) {
  // The class is internal to Qt, so it is matched by name; isWidgetType makes the cast below
  // valid.
  if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys")) return false;
  auto* widget = static_cast<QWidget*>(watched);
  TrayPointerEvent report;
  report.id = id_;
  const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  report.rect_position = {double(rect.x()), double(rect.y())};
  report.rect_size = {double(rect.width()), double(rect.height())};
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint global = mouse->globalPosition().toPoint();
      report.position = {double(global.x()), double(global.y())};
      // Buttons other than these three are swallowed without a report.
      if (mouse->button() == Qt::LeftButton) report.button = MouseButton::Left;
      else if (mouse->button() == Qt::RightButton) report.button = MouseButton::Right;
      else if (mouse->button() == Qt::MiddleButton) report.button = MouseButton::Middle;
      else return true;
      report.kind = event->type() == QEvent::MouseButtonDblClick ? PointerKind::DoubleClick : PointerKind::Click;
      // A double click counts as Down, since only a release gives Up.
      report.state = event->type() == QEvent::MouseButtonRelease ? ButtonState::Up : ButtonState::Down;
      report_(report);
      // menu_ turns null when the menu is deleted, hence the test. With menu_on_left_ false, a
      // left release is reported but opens nothing.
      if (event->type() == QEvent::MouseButtonRelease && menu_ &&
          (report.button == MouseButton::Right || (menu_on_left_ && report.button == MouseButton::Left))) {
        menu_->popup(global);
      }
      return true;  // Qt's own handling would act on the press
    }
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseMove: {
      // A Leave event carries no position, so the cursor itself is asked.
      const QPoint global = QCursor::pos();
      report.position = {double(global.x()), double(global.y())};
      report.kind = event->type() == QEvent::Enter ? PointerKind::Enter
                  : event->type() == QEvent::Leave ? PointerKind::Leave
                                                   : PointerKind::Move;
      report_(report);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace quorvane::shell::qt
