#pragma once
// One application window: the widget that holds its web view, and the shell's `Window` over
// it, which answers for a widget already gone.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "shell/app.h"

class QCloseEvent;
class QScreen;
class QWebEngineView;

namespace quorvane::shell::qt {

// The widget of one window: refuses or allows its close through the window-event handlers.
class HostWidget : public QWidget {
 public:
  using CloseHandler = std::function<bool()>;  // true keeps the window open
  explicit HostWidget(CloseHandler on_close) : on_close_(std::move(on_close)) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CloseHandler on_close_;
};

class QtWindow : public Window {
 public:
  QtWindow(std::string label, HostWidget* widget, QWebEngineView* view);

  const std::string& label() const override { return label_; }
  MaybeError request(WindowRequest request) override;
  bool is_fullscreen() override;
  MaybeError set_fullscreen(bool fullscreen) override;
  WindowInfo info() override;
  MaybeError toggle_maximize() override;
  std::optional<Monitor> current_monitor() override;

  HostWidget* widget() const { return widget_; }
  QWebEngineView* view() const;

 private:
  std::string label_;
  QPointer<HostWidget> widget_;
  QPointer<QWebEngineView> view_;
};

// In physical pixels, as the page's window queries answer.
Monitor monitor_of(QScreen* screen);

}  // namespace quorvane::shell::qt
