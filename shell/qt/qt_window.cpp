/*
 * Carries out the shell's window operations on a Qt widget and reports its state and screen, with
 * geometry scaled from Qt's logical units. The widget is reached through a guarded pointer that Qt
 * clears on destruction, so each operation tests it first: commands then return an error text,
 * queries a default or empty answer. Closing runs the other way: Qt delivers the close event and
 * the handler given to the widget decides.
 */
#include "shell/qt/qt_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>

namespace quorvane::shell::qt {

void HostWidget::closeEvent(QCloseEvent* event) {
  // The handler must be set, since calling an empty std::function throws. Ignoring the event
  // leaves the widget open.
  if (on_close_()) event->ignore();
  else event->accept();
}

QtWindow::QtWindow(std::string label, HostWidget* widget, QWebEngineView* view)
    : label_(std::move(label)), widget_(widget), view_(view) {}

// Null once the view is destroyed, even if this object lives on.
QWebEngineView* QtWindow::view() const { return view_; }

MaybeError QtWindow::request(WindowRequest request) {
  if (!widget_) return std::string("window destroyed");
  switch (request) {
    case WindowRequest::Unminimize:
      // Clears just the minimized bit, so a window that was maximized or fullscreen returns to
      // that state.
      if (widget_->isMinimized()) widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
      break;
    case WindowRequest::Show:
      widget_->show();
      break;
    case WindowRequest::Hide:
      widget_->hide();
      break;
    case WindowRequest::SetFocus:
      widget_->raise();
      // Raising changes only the stacking order; activation asks for keyboard focus, which the
      // window system may refuse.
      widget_->activateWindow();
      break;
    case WindowRequest::Minimize:
      // A hidden window is mapped iconic: in the task bar, not on the screen.
      widget_->showMinimized();
      break;
  }
  return std::nullopt;
}

bool QtWindow::is_fullscreen() { return widget_ && widget_->isFullScreen(); }

MaybeError QtWindow::set_fullscreen(bool fullscreen) {
  if (!widget_) return std::string("window destroyed");
  Qt::WindowStates state = widget_->windowState();
  // The other state bits are kept, so a maximized window is still maximized after leaving
  // fullscreen.
  widget_->setWindowState(fullscreen ? (state | Qt::WindowFullScreen) : (state & ~Qt::WindowFullScreen));
  return std::nullopt;
}

WindowInfo QtWindow::info() {
  WindowInfo info;
  if (!widget_) return info;
  const double scale = widget_->devicePixelRatioF();
  const Qt::WindowFlags flags = widget_->windowFlags();
  info.title = widget_->windowTitle().toStdString();
  info.visible = widget_->isVisible();
  info.focused = widget_->isActiveWindow();
  info.fullscreen = widget_->isFullScreen();
  info.maximized = widget_->isMaximized();
  info.minimized = widget_->isMinimized();
  info.decorated = !(flags & Qt::FramelessWindowHint);
  // A fixed size shows as equal minimum and maximum, such as 800x600 for both.
  info.resizable = widget_->minimumSize() != widget_->maximumSize();
  info.enabled = widget_->isEnabled();
  info.always_on_top = static_cast<bool>(flags & Qt::WindowStaysOnTopHint);
  const QRect inner = widget_->geometry();
  const QRect outer = widget_->frameGeometry();
  info.inner_position = {inner.x() * scale, inner.y() * scale};
  info.outer_position = {outer.x() * scale, outer.y() * scale};
  // At scale 1.5, a logical width of 800 is reported as 1200.
  info.inner_size = {inner.width() * scale, inner.height() * scale};
  info.outer_size = {outer.width() * scale, outer.height() * scale};
  info.scale_factor = scale;
  // Qt 6.4 has no colour-scheme query; the palette's window colour tells.
  info.theme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
  return info;
}

MaybeError QtWindow::toggle_maximize() {
  if (!widget_) return std::string("window destroyed");
  // Either call also shows a hidden window.
  if (widget_->isMaximized()) widget_->showNormal();
  else widget_->showMaximized();
  return std::nullopt;
}

// The screen must not be null; it is dereferenced at once.
Monitor monitor_of(QScreen* screen) {
  const double scale = screen->devicePixelRatio();
  const QRect g = screen->geometry();
  const QRect w = screen->availableGeometry();
  return Monitor{
      screen->name().toStdString(),   {g.x() * scale, g.y() * scale},          {g.width() * scale, g.height() * scale},
      {w.x() * scale, w.y() * scale}, {w.width() * scale, w.height() * scale}, scale};
}

std::optional<Monitor> QtWindow::current_monitor() {
  if (!widget_) return std::nullopt;
  QScreen* screen = widget_->screen();
  if (!screen) return std::nullopt;
  return monitor_of(screen);
}

}  // namespace quorvane::shell::qt
