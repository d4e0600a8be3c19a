#pragma once
// The application that the host's handlers see: the web profile with the shell's page
// scripts, each window's page wired to the bridge and brought back when its renderer ends,
// the tray icon, and the services the shell registers itself.
#include <QList>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/qt/qt_shell.h"
#include "shell/qt/qt_window.h"
#include "shell/qt/tray_watch.h"

class QColor;
class QMenu;
class QSystemTrayIcon;
class QUrl;
class QWebEngineProfile;
class QWebEngineView;

namespace quorvane::shell::qt {

class QtApp : public App {
 public:
  QtApp(Builder& builder, ShellConfig& config, ShellServices& services, std::vector<std::string> args);
  ~QtApp() override;

  StateStore& state() override { return builder_.state(); }
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  MaybeError emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override;
  const std::vector<std::string>& args() const override { return args_; }
  const std::optional<Image>& default_window_icon() const override { return config_.default_window_icon; }
  std::vector<Monitor> monitors() override;
  std::optional<Position> cursor_position() override;
  MaybeError add_tray(TrayIconSpec spec) override;
  bool tray_available() override;

  // The profile, its scheme handler and the page scripts every page gets.
  void init_profile();
  // The builder's services, then the shell's own.
  void register_services();

  // Takes every window and the tray icon off the screen at once, once the loop has ended, so
  // nothing that waits on a worker afterwards holds the user's desktop.
  void leave_desktop();

  // Creates a window with its web view on its page; hidden unless configured visible.
  void create_window(const WindowConfig& config);

  // A new page for the window's view, with its scripts, its channel to the bridge and its
  // navigation checks, on the application page.
  void open_page(const std::string& label, QWebEngineView* view, const QColor& background, const QUrl& home);

 private:
  void renderer_ended(const std::string& label, QWebEngineView* view, const QColor& background, QWebEnginePage* page,
                      const QUrl& home, QWebEnginePage::RenderProcessTerminationStatus status, int code);
  void watch_tray(std::function<void(App&, bool)> on_change);
  void hand_link_to_opener(const std::string& label, const QUrl& url);

  Builder& builder_;
  ShellConfig& config_;
  ShellServices& services_;
  std::vector<std::string> args_;
  Bridge bridge_;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::string, std::shared_ptr<QtWindow>> windows_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* menu_ = nullptr;
  bool tray_seen_ = false;
  std::function<void(App&, bool)> on_tray_change_;
  std::unique_ptr<TrayWatch> tray_watch_;
  QList<QWebEngineScript> page_scripts_;
  std::deque<std::chrono::steady_clock::time_point> renderer_ends_;
};

}  // namespace quorvane::shell::qt
