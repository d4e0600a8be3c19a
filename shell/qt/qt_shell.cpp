#include "shell/qt/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include "shell/html_policy.h"
#include "shell/page_script.h"
#include "shell/qt/bridge_object.h"
#include "shell/qt/end_signals.h"
#include "shell/qt/interface_language.h"
#include "shell/qt/tray_watch.h"
#include "shell/wire_bytes.h"

namespace quorvane::shell::qt {

namespace {

constexpr char kScheme[] = "quorvane";

std::function<void(const std::string&)> handler_failure;

// Renderers that end this often are not replaced again: the host ends with its fatal report.
constexpr std::size_t kRendererEndsToGiveUp = 3;
constexpr std::chrono::seconds kRendererWindow{60};

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool is_app_url(const QUrl& url) {
  return url.scheme() == QLatin1String(kScheme) && url.host() == QLatin1String("localhost") && url.port() == -1;
}

void register_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// Serves the asset table under quorvane://localhost; HTML pages carry their policy in the head.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(AssetServer assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(std::move(assets)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (!is_app_url(url)) {
      job->fail(QWebEngineUrlRequestJob::UrlInvalid);
      return;
    }
    AssetReply reply;
    try {
      const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
      reply = assets_(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
    } catch (const std::exception&) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    // Qt 6.4 jobs carry no status code; a failed answer fails the request instead of passing
    // its error text off as the file.
    if (reply.status < 200 || reply.status >= 300) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    std::string body = reply.policy ? place_policy(reply.body, *reply.policy) : std::move(reply.body);
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    buffer->open(QIODevice::ReadOnly);
    std::string type = reply.content_type.empty() ? "application/octet-stream" : reply.content_type;
    job->reply(QByteArray::fromStdString(type), buffer);
  }

 private:
  AssetServer assets_;
};

class AppPage : public QWebEnginePage {
 public:
  using LinkHandler = std::function<void(const QUrl&)>;
  AppPage(QWebEngineProfile* profile, LinkHandler links, QObject* parent)
      : QWebEnginePage(profile, parent), links_(std::move(links)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
      setFeaturePermission(origin, feature,
                           granted(origin, feature) ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser);
    });
  }

  // Media, screen capture and notifications, for the application's own origin only.
  static bool granted(const QUrl& origin, QWebEnginePage::Feature feature) {
    switch (feature) {
      case MediaAudioCapture:
      case MediaVideoCapture:
      case MediaAudioVideoCapture:
      case DesktopVideoCapture:
      case DesktopAudioVideoCapture:
      case Notifications:
        return is_app_url(origin);
      default:
        return false;
    }
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    if (!is_main_frame || is_app_url(url)) return true;
    // The page stays on its origin (about: and data: never come here: the origin-hold page
    // script cancels them); a link elsewhere is the opener's to decide.
    std::cerr << "refused a navigation of the page to " << url.toString(QUrl::FullyEncoded).left(200).toStdString()
              << "\n";
    if (type == NavigationTypeLinkClicked) links_(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  LinkHandler links_;
};

class QtApp;

// The widget of one window: refuses or allows its close through the window-event handlers.
class HostWidget : public QWidget {
 public:
  using CloseHandler = std::function<bool()>;  // true keeps the window open
  explicit HostWidget(CloseHandler on_close) : on_close_(std::move(on_close)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (on_close_()) event->ignore();
    else event->accept();
  }

 private:
  CloseHandler on_close_;
};

class QtWindow : public Window {
 public:
  QtWindow(std::string label, HostWidget* widget, QWebEngineView* view)
      : label_(std::move(label)), widget_(widget), view_(view) {}

  const std::string& label() const override { return label_; }

  MaybeError request(WindowRequest request) override {
    if (!widget_) return std::string("window destroyed");
    switch (request) {
      case WindowRequest::Unminimize:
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
        widget_->activateWindow();
        break;
      case WindowRequest::Minimize:
        // A hidden window is mapped iconic: in the task bar, not on the screen.
        widget_->showMinimized();
        break;
    }
    return std::nullopt;
  }

  bool is_fullscreen() override { return widget_ && widget_->isFullScreen(); }

  MaybeError set_fullscreen(bool fullscreen) override {
    if (!widget_) return std::string("window destroyed");
    Qt::WindowStates state = widget_->windowState();
    widget_->setWindowState(fullscreen ? (state | Qt::WindowFullScreen) : (state & ~Qt::WindowFullScreen));
    return std::nullopt;
  }

  WindowInfo info() override {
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
    info.resizable = widget_->minimumSize() != widget_->maximumSize();
    info.enabled = widget_->isEnabled();
    info.always_on_top = static_cast<bool>(flags & Qt::WindowStaysOnTopHint);
    const QRect inner = widget_->geometry();
    const QRect outer = widget_->frameGeometry();
    info.inner_position = {inner.x() * scale, inner.y() * scale};
    info.outer_position = {outer.x() * scale, outer.y() * scale};
    info.inner_size = {inner.width() * scale, inner.height() * scale};
    info.outer_size = {outer.width() * scale, outer.height() * scale};
    info.scale_factor = scale;
    // Qt 6.4 has no colour-scheme query; the palette's window colour tells.
    info.theme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
    return info;
  }

  MaybeError toggle_maximize() override {
    if (!widget_) return std::string("window destroyed");
    if (widget_->isMaximized()) widget_->showNormal();
    else widget_->showMaximized();
    return std::nullopt;
  }

  std::optional<Monitor> current_monitor() override;

  HostWidget* widget() const { return widget_; }
  QWebEngineView* view() const { return view_; }

 private:
  std::string label_;
  QPointer<HostWidget> widget_;
  QPointer<QWebEngineView> view_;
};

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

// Reports the icon's own presses and releases, so the left button acts on release and the
// menu opens on the right button's release only.
class TrayPointerFilter : public QObject {
 public:
  using Report = std::function<void(const TrayPointerEvent&)>;
  TrayPointerFilter(Report report, QMenu* menu, bool menu_on_left, std::string id, QObject* parent)
      : QObject(parent), report_(std::move(report)), menu_(menu), menu_on_left_(menu_on_left), id_(std::move(id)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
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
        if (mouse->button() == Qt::LeftButton) report.button = MouseButton::Left;
        else if (mouse->button() == Qt::RightButton) report.button = MouseButton::Right;
        else if (mouse->button() == Qt::MiddleButton) report.button = MouseButton::Middle;
        else return true;
        report.kind = event->type() == QEvent::MouseButtonDblClick ? PointerKind::DoubleClick : PointerKind::Click;
        report.state = event->type() == QEvent::MouseButtonRelease ? ButtonState::Up : ButtonState::Down;
        report_(report);
        if (event->type() == QEvent::MouseButtonRelease && menu_ &&
            (report.button == MouseButton::Right || (menu_on_left_ && report.button == MouseButton::Left))) {
          menu_->popup(global);
        }
        return true;  // Qt's own handling would act on the press
      }
      case QEvent::Enter:
      case QEvent::Leave:
      case QEvent::MouseMove: {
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

 private:
  Report report_;
  QPointer<QMenu> menu_;
  bool menu_on_left_;
  std::string id_;
};

std::string to_std(const QString& text) { return text.toStdString(); }

// An image that does not hold width by height RGBA pixels gives an empty icon.
QIcon icon_of(const Image& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return {};
  QImage image(icon.rgba.data(), int(icon.width), int(icon.height), int(icon.width) * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

// Delivers a message to the page on the main thread; any thread may call it.
void post_to_page(QPointer<BridgeObject> bridge, std::shared_ptr<std::atomic<std::uint64_t>> generation,
                  std::uint64_t sent_for, QString text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // a late answer while the program ends
  QMetaObject::invokeMethod(
      app,
      [bridge, generation, sent_for, text = std::move(text)] {
    // Messages for a document that has since been replaced are dropped.
    if (bridge && generation->load() == sent_for) Q_EMIT bridge->message(text);
      },
      Qt::QueuedConnection);
}

class QtApp : public App {
 public:
  QtApp(Builder& builder, ShellConfig& config, ShellServices& services, std::vector<std::string> args)
      : builder_(builder),
        config_(config),
        services_(services),
        args_(std::move(args)),
        bridge_(builder.invoke_key(), config.admission, builder.handler()) {}

  ~QtApp() override {
    // Pages go before their profile, so the profile can flush its storage.
    for (auto& [label, window] : windows_) {
      if (window->widget()) delete window->widget();
    }
    windows_.clear();
    delete tray_;
    delete menu_;
    delete profile_;
  }

  StateStore& state() override { return builder_.state(); }

  std::shared_ptr<Window> window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }

  std::vector<std::shared_ptr<Window>> windows() override {
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [label, window] : windows_) all.push_back(window);
    return all;
  }

  MaybeError emit(std::string_view event, const nlohmann::json& payload) override {
    return services_.events->emit(event, payload);
  }

  void exit(int code) override { QCoreApplication::exit(code); }

  const std::vector<std::string>& args() const override { return args_; }

  const std::optional<Image>& default_window_icon() const override { return config_.default_window_icon; }

  std::vector<Monitor> monitors() override {
    std::vector<Monitor> all;
    // The primary monitor first.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) all.push_back(monitor_of(primary));
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen != primary) all.push_back(monitor_of(screen));
    }
    return all;
  }

  std::optional<Position> cursor_position() override {
    QPoint p = QCursor::pos();
    return Position{double(p.x()), double(p.y())};
  }

  MaybeError add_tray(TrayIconSpec spec) override {
    if (tray_) return std::string("a tray icon with the id ") + spec.id + " already exists";
    menu_ = new QMenu();
    for (const MenuItem& item : spec.menu) {
      QAction* action = menu_->addAction(qs(item.text));
      action->setEnabled(item.enabled);
      if (item.accelerator) action->setShortcut(QKeySequence(qs(*item.accelerator)));
      QObject::connect(action, &QAction::triggered, menu_, [this, id = item.id, on_menu = spec.on_menu] {
        if (on_menu) run_handler([&] { on_menu(*this, id); });
      });
    }
    tray_ = new QSystemTrayIcon();
    if (spec.icon) tray_->setIcon(icon_of(*spec.icon));
    tray_->setToolTip(qs(spec.tooltip));
    tray_->setContextMenu(menu_);
    auto report = [this, on_pointer = spec.on_pointer](const TrayPointerEvent& event) {
      if (on_pointer) run_handler([&] { on_pointer(*this, event); });
    };
    qApp->installEventFilter(new TrayPointerFilter(report, menu_, spec.menu_on_left_click, spec.id, tray_));
    // Trays that report activation only (a StatusNotifier host) give a left click as a trigger.
    QObject::connect(tray_, &QSystemTrayIcon::activated, tray_,
                     [report, id = spec.id](QSystemTrayIcon::ActivationReason why) {
      if (why != QSystemTrayIcon::Trigger) return;
      TrayPointerEvent event;
      event.id = id;
      event.button = MouseButton::Left;
      event.state = ButtonState::Up;
      QPoint p = QCursor::pos();
      event.position = {double(p.x()), double(p.y())};
      report(event);
    });
    tray_->show();
    watch_tray(std::move(spec.on_availability));
    return std::nullopt;
  }

  // Whoever sees the tray come or go first, a query or the watch below, it is reported once.
  bool tray_available() override {
    const bool now = QSystemTrayIcon::isSystemTrayAvailable();
    if (tray_ && now != tray_seen_) {
      tray_seen_ = now;
      if (on_tray_change_) {
        QTimer::singleShot(0, tray_, [this, now] { run_handler([&] { on_tray_change_(*this, now); }); });
      }
    }
    return now;
  }

  void init_profile() {
    const auto& dir = config_.webview_data_dir;
    if (dir.empty()) {
      profile_ = new QWebEngineProfile();
    } else {
      profile_ = new QWebEngineProfile(QStringLiteral("quorvane"));
      profile_->setPersistentStoragePath(QString::fromStdString((dir / "storage").string()));
      profile_->setCachePath(QString::fromStdString((dir / "cache").string()));
      profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    profile_->installUrlSchemeHandler(kScheme, new SchemeHandler(config_.assets, profile_));
    if (!config_.language.empty()) profile_->setHttpAcceptLanguage(QString::fromStdString(config_.language));

    // The shell's page scripts: the channel library, the bridge, then the builder's own.
    QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channel_js.open(QIODevice::ReadOnly)) throw std::runtime_error("the web channel script is missing");
    std::vector<std::pair<QString, QString>> scripts{{QStringLiteral("qwebchannel"),
                                                      QString::fromUtf8(channel_js.readAll())},
                                                     {QStringLiteral("quorvane-bridge"),
                                                      qs(page_bridge_script(builder_.invoke_key()))},
                                                     {QStringLiteral("quorvane-origin"), qs(origin_hold_script())}};
    int n = 0;
    for (const auto& extra : builder_.page_scripts())
      scripts.emplace_back(QStringLiteral("page-%1").arg(n++), qs(extra));
    for (auto& [name, source] : scripts) {
      QWebEngineScript script;
      script.setName(name);
      script.setSourceCode(source);
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(QWebEngineScript::MainWorld);
      script.setRunsOnSubFrames(false);
      page_scripts_.push_back(script);
    }
  }

  void register_services() {
    for (auto& plugin : builder_.plugins()) {
      if (plugin.service) bridge_.add_service(plugin.service);
    }
    bridge_.add_service(services_.events);
    services_.windows->attach(*this);
    services_.webviews->attach(*this);
    bridge_.add_service(services_.windows);
    bridge_.add_service(services_.webviews);
  }

  Bridge& bridge() { return bridge_; }

  // Creates a window with its web view on its page; hidden unless configured visible.
  void create_window(const WindowConfig& config) {
    auto holder = std::make_shared<std::shared_ptr<QtWindow>>();
    auto* widget = new HostWidget([this, holder] {
      if (!*holder) return false;
      HostWindowEvent event{WindowEventKind::CloseRequested, false};
      for (auto& handler : builder_.window_handlers()) run_handler([&] { handler(*this, **holder, event); });
      return event.prevent_close;
    });
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->setWindowTitle(qs(config.title));
    // The title bar, the task bar and the window switcher show the application's icon.
    if (config_.default_window_icon) widget->setWindowIcon(icon_of(*config_.default_window_icon));
    Qt::WindowFlags flags = widget->windowFlags() | Qt::Window;
    if (!config.decorations) flags |= Qt::FramelessWindowHint;
    if (config.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    widget->setWindowFlags(flags);
    widget->resize(int(config.width), int(config.height));
    if (config.min_size) widget->setMinimumSize(int(config.min_size->width), int(config.min_size->height));
    if (!config.resizable) widget->setFixedSize(int(config.width), int(config.height));
    const QColor background(config.background[0], config.background[1], config.background[2], config.background[3]);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(widget);
    layout->addWidget(view);

    const std::string label = config.label;
    std::string page_path = config.page;
    while (!page_path.empty() && page_path.front() == '/') page_path.erase(0, 1);
    const QUrl home(QStringLiteral("quorvane://localhost/") + qs(page_path));
    open_page(label, view, background, home);

    auto window = std::make_shared<QtWindow>(label, widget, view);
    *holder = window;
    windows_[label] = window;

    if (config.maximized) widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    if (config.fullscreen) widget->setWindowState(widget->windowState() | Qt::WindowFullScreen);
    if (config.visible) widget->show();
  }

  // A new page for the window's view, with its scripts, its channel to the bridge and its
  // navigation checks, on the application page.
  void open_page(const std::string& label, QWebEngineView* view, const QColor& background, const QUrl& home) {
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    auto* page = new AppPage(
        profile_, [this, label](const QUrl& url) { run_handler([&] { hand_link_to_opener(label, url); }); }, view);
    // The page's own scripts, not the profile's: Qt 6.4 sends the profile's once per renderer
    // host, and a host whose renderer ended may serve the next page without them.
    for (const QWebEngineScript& script : page_scripts_) page->scripts().insert(script);
    page->setBackgroundColor(background);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // navigator.clipboard.writeText is refused without it; pasting stays off.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    view->setPage(page);

    // The object answers through itself; it exists once constructed, so it is handed in after.
    auto self = std::make_shared<QPointer<BridgeObject>>();
    auto* object = new BridgeObject(
        [this, label, page, generation, self](const QByteArray& utf8, const WireRuns& runs) {
      Caller caller{label, label, to_std(page->url().toString(QUrl::FullyEncoded))};
      const std::uint64_t sent_for = generation->load();
      QPointer<BridgeObject> target = *self;
      run_handler([&] {
        bridge_.receive(std::string_view(utf8.constData(), std::size_t(utf8.size())), runs, caller,
                        [target, generation, sent_for](std::string reply) {
          post_to_page(target, generation, sent_for, QString::fromStdString(reply));
        });
      });
        },
        page);
    *self = object;
    QPointer<BridgeObject> bridge_object = object;
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("quorvaneBridge"), object);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    // Events and channel data belong to the document that is loaded when they are sent.
    services_.events->attach(label, [bridge_object, generation](const nlohmann::json& message) {
      post_to_page(bridge_object, generation, generation->load(), QString::fromStdString(wire_text(message)));
    });
    // A new document starts with no listeners and no pending answers.
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [this, label, generation] {
      generation->fetch_add(1);
      services_.events->forget(label);
      for (const auto& gone : services_.page_gone) gone(label);
    });

    // A document off the origin that got past both navigation checks gives way to the
    // application page, as after a reload.
    QObject::connect(page, &QWebEnginePage::urlChanged, page, [page, home](const QUrl& url) {
      if (url.isEmpty() || is_app_url(url)) return;
      std::cerr << "the page left its origin for " << url.toString(QUrl::FullyEncoded).left(200).toStdString()
                << "; loading the application page again\n";
      page->load(home);
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this, label, view, background, page, home](QWebEnginePage::RenderProcessTerminationStatus status,
                                                                 int code) {
      run_handler([&] { renderer_ended(label, view, background, page, home, status, code); });
    });
    page->load(home);
  }

 private:
  // The page's renderer is gone. A new page takes the view's place on the application page, as
  // after a reload (what the old document held ends with it): Qt 6.4 gives a renderer that
  // replaces an ended one of the same page its scripts only now and then. Renderers that end
  // too often are not replaced.
  void renderer_ended(const std::string& label, QWebEngineView* view, const QColor& background, QWebEnginePage* page,
                      const QUrl& home, QWebEnginePage::RenderProcessTerminationStatus status, int code) {
    const char* how = status == QWebEnginePage::NormalTerminationStatus   ? "normally"
                    : status == QWebEnginePage::AbnormalTerminationStatus ? "abnormally"
                    : status == QWebEnginePage::CrashedTerminationStatus  ? "crashed"
                                                                          : "killed";
    const auto now = std::chrono::steady_clock::now();
    renderer_ends_.push_back(now);
    while (now - renderer_ends_.front() > kRendererWindow) renderer_ends_.pop_front();
    if (renderer_ends_.size() >= kRendererEndsToGiveUp) {
      throw std::runtime_error("the page's renderer ended " + std::to_string(renderer_ends_.size()) +
                               " times within a minute; giving up");
    }
    std::cerr << "the page's renderer ended (" << how << ", code " << code << "); loading the application page again\n";
    // Not from inside the web engine's own notification.
    QPointer<QWebEngineView> target = view;
    QPointer<QWebEnginePage> old = page;
    QTimer::singleShot(0, view, [this, label, target, old, background, home] {
      if (!target) return;
      open_page(label, target, background, home);
      if (old) old->deleteLater();
    });
  }

  // Qt gives no signal when a tray host comes or goes (it moves the icon to a new one itself):
  // the tray's X selection tells.
  void watch_tray(std::function<void(App&, bool)> on_change) {
    tray_seen_ = QSystemTrayIcon::isSystemTrayAvailable();
    on_tray_change_ = std::move(on_change);
    if (!on_tray_change_) return;
    tray_watch_ = watch_tray_selection([this] { (void)tray_available(); });
    if (!tray_watch_) std::cerr << "the system tray is not watched: the display has no X selection to watch\n";
  }

  void hand_link_to_opener(const std::string& label, const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
    auto window = windows_.find(label);
    if (window == windows_.end() || !window->second->view()) return;
    Caller caller{label, label, to_std(window->second->view()->page()->url().toString(QUrl::FullyEncoded))};
    bridge_.dispatch("plugin:opener|open_url", {{"url", to_std(url.toString(QUrl::FullyEncoded))}}, caller,
                     Responder([](bool, nlohmann::json) {}));
  }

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

}  // namespace

void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    if (handler_failure) handler_failure(e.what());
    std::abort();
  } catch (...) {
    if (handler_failure) handler_failure("unknown failure");
    std::abort();
  }
}

RunOutcome run_application(Builder builder, ShellConfig config, ShellServices services, std::vector<std::string> args) {
  register_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt reads no option of ours: it sees the program name, and the web engine its language.
  static std::string program = args.empty() ? std::string("quorvane") : args.front();
  static std::string language = engine_language_switch(config.language);
  static char* qt_argv[] = {program.data(), language.data(), nullptr};
  static int qt_argc = config.language.empty() ? 1 : 2;
  if (!config.language.empty()) use_interface_language(config.language);
  QApplication application(qt_argc, qt_argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!config.language.empty() && !install_interface_translations(config.language)) {
    std::cerr << "Qt's translations for \"" << config.language << "\" are missing; its own dialogs stay in English\n";
  }

  handler_failure = config.handler_failure;
  RunOutcome outcome;
  auto app = std::make_unique<QtApp>(builder, config, services, std::move(args));
  // Plugins that initialised are torn down, newest first, while the application still exists.
  std::vector<std::function<void()>> teardowns;
  struct Teardown {
    std::vector<std::function<void()>>& steps;
    ~Teardown() {
      for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
    }
  } teardown{teardowns};
  try {
    for (auto& plugin : builder.plugins()) {
      if (!plugin.init) continue;
      auto code = plugin.init(*app);
      if (plugin.teardown) teardowns.push_back(plugin.teardown);
      if (code) {
        outcome.exit_code = *code;
        return outcome;
      }
    }
    app->init_profile();
    app->register_services();
  } catch (const std::exception& e) {
    outcome.run_error = e.what();
    return outcome;
  }

  // The loop is ready: every configured window first, then the setup step, once.
  try {
    for (const auto& window : config.windows) app->create_window(window);
  } catch (const std::exception& e) {
    outcome.setup_error = e.what();
    return outcome;
  }
  if (auto& setup = builder.setup_step()) {
    MaybeError error;
    try {
      error = setup(*app);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (error) {
      outcome.setup_error = "error encountered during setup hook: " + *error;
      return outcome;
    }
  }
  // An end request from the system takes the host's own road out, inside the loop.
  EndSignals end_signals(
      [&builder, &app] {
    if (auto& handler = builder.end_request()) run_handler([&] { handler(*app); });
      },
      nullptr);
  outcome.exit_code = QApplication::exec();
  return outcome;
}

}  // namespace quorvane::shell::qt
