#pragma once
// The page of an application window: which web features it is granted, and the navigations
// that would take it off the application's origin.
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace quorvane::shell::qt {

class AppPage : public QWebEnginePage {
 public:
  using LinkHandler = std::function<void(const QUrl&)>;
  AppPage(QWebEngineProfile* profile, LinkHandler links, QObject* parent);

  // Media, screen capture and notifications, for the application's own origin only.
  static bool granted(const QUrl& origin, QWebEnginePage::Feature feature);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  LinkHandler links_;
};

}  // namespace quorvane::shell::qt
