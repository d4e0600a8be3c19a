#include "shell/qt/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "shell/page_script.h"
#include "shell/qt/app_page.h"
#include "shell/qt/bridge_object.h"
#include "shell/qt/scheme_handler.h"
#include "shell/qt/tray_pointer_filter.h"
#include "shell/wire_bytes.h"

namespace quorvane::shell::qt {

namespace {

// Renderers that end this often are not replaced again: the host ends with its fatal report.
constexpr std::size_t kRendererEndsToGiveUp = 3;
constexpr std::chrono::seconds kRendererWindow{60};

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string to_std(const QString& text) { return text.toStdString(); }

// An image that does not hold width by height RGBA pixels gives an empty icon.
QIcon icon_of(const Image& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return {};
  QImage image(icon.rgba.data(), int(icon.width), int(icon.height), int(icon.width) * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

// Delivers a message to the page on the main thread; any thread may call it. A message sent
// while an earlier document held the page is dropped: that document is gone.
void post_to_page(QPointer<BridgeObject> bridge, std::weak_ptr<const PageDocuments> documents, std::uint64_t sent_for,
                  std::function<QString(const PageDocuments&)> text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // a late answer while the program ends
  QMetaObject::invokeMethod(
      app,
      [bridge, documents = std::move(documents), sent_for, text = std::move(text)] {
    auto page = documents.lock();
    if (!bridge || !page || page->generation() != sent_for) return;
    Q_EMIT bridge->message(text(*page));
      },
      Qt::QueuedConnection);
}

}  // namespace

QtApp::QtApp(Builder& builder, ShellConfig& config, ShellServices& services, std::vector<std::string> args)
    : builder_(builder),
      config_(config),
      services_(services),
      args_(std::move(args)),
      bridge_(builder.invoke_key(), config.admission, builder.handler()) {}

QtApp::~QtApp() {
  // Pages go before their profile, so the profile can flush its storage.
  for (auto& [label, window] : windows_) {
    if (window->widget()) delete window->widget();
  }
  windows_.clear();
  delete tray_;
  delete menu_;
  delete profile_;
}

std::shared_ptr<Window> QtApp::window(std::string_view label) {
  auto it = windows_.find(std::string(label));
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> QtApp::windows() {
  std::vector<std::shared_ptr<Window>> all;
  for (auto& [label, window] : windows_) all.push_back(window);
  return all;
}

MaybeError QtApp::emit(std::string_view event, const nlohmann::json& payload) {
  return services_.events->emit(event, payload);
}

void QtApp::exit(int code) { QCoreApplication::exit(code); }

void QtApp::leave_desktop() {
  for (auto& [label, window] : windows_) {
    if (window->widget()) window->widget()->hide();
  }
  if (tray_) tray_->hide();
  // No loop runs any more to send the requests to the display.
  QGuiApplication::sync();
}

std::vector<Monitor> QtApp::monitors() {
  std::vector<Monitor> all;
  // The primary monitor first.
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) all.push_back(monitor_of(primary));
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) all.push_back(monitor_of(screen));
  }
  return all;
}

std::optional<Position> QtApp::cursor_position() {
  QPoint p = QCursor::pos();
  return Position{double(p.x()), double(p.y())};
}

MaybeError QtApp::add_tray(TrayIconSpec spec) {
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
bool QtApp::tray_available() {
  const bool now = QSystemTrayIcon::isSystemTrayAvailable();
  if (tray_ && now != tray_seen_) {
    tray_seen_ = now;
    if (on_tray_change_) {
      QTimer::singleShot(0, tray_, [this, now] { run_handler([&] { on_tray_change_(*this, now); }); });
    }
  }
  return now;
}

void QtApp::init_profile() {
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
  for (const auto& extra : builder_.page_scripts()) scripts.emplace_back(QStringLiteral("page-%1").arg(n++), qs(extra));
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

void QtApp::register_services() {
  for (auto& plugin : builder_.plugins()) {
    if (plugin.service) bridge_.add_service(plugin.service);
  }
  bridge_.add_service(services_.events);
  services_.windows->attach(*this);
  services_.webviews->attach(*this);
  bridge_.add_service(services_.windows);
  bridge_.add_service(services_.webviews);
}

void QtApp::create_window(const WindowConfig& config) {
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

void QtApp::open_page(const std::string& label, QWebEngineView* view, const QColor& background, const QUrl& home) {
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

  // A new document starts with no listeners and nothing the earlier ones registered, once it
  // has announced itself (or has loaded). Until then the page's calls are served and answered
  // as its document's, also while a load runs: one that the host refuses brings no document
  // and leaves the page what it holds; one that brings a new document leaves the old one's
  // answers to arrive where nobody takes them (each names its document).
  auto documents = std::make_shared<PageDocuments>([this, label] {
    services_.events->forget(label);
    for (const auto& gone : services_.page_gone) gone(label);
  });
  QObject::connect(page, &QWebEnginePage::loadStarted, page, [documents] { documents->load_started(); });
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [documents](bool ok) { documents->load_ended(ok); });

  // The object answers through itself; it exists once constructed, so it is handed in after.
  auto self = std::make_shared<QPointer<BridgeObject>>();
  auto* object = new BridgeObject(
      [this, label, page, self, documents](const QByteArray& utf8, const WireRuns& runs) {
    Caller caller{label, label, to_std(page->url().toString(QUrl::FullyEncoded)), documents.get()};
    const std::uint64_t sent_for = documents->generation();
    QPointer<BridgeObject> target = *self;
    std::weak_ptr<const PageDocuments> addressee = documents;
    run_handler([&] {
      bridge_.receive(std::string_view(utf8.constData(), std::size_t(utf8.size())), runs, caller,
                      [target, addressee, sent_for](std::string reply) {
        post_to_page(target, addressee, sent_for,
                     [reply = QString::fromStdString(reply)](const PageDocuments&) { return reply; });
      });
    });
      },
      page);
  *self = object;
  QPointer<BridgeObject> bridge_object = object;
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("quorvaneBridge"), object);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);

  // Events and channel data are for the document that holds the page when they are sent, and
  // name the one that holds it when they arrive: a document that has loaded but not yet
  // announced itself takes nothing meant for the one before.
  std::weak_ptr<const PageDocuments> loaded = documents;
  services_.events->attach(label, [bridge_object, loaded](const nlohmann::json& message) {
    auto page = loaded.lock();
    if (!page) return;
    post_to_page(bridge_object, loaded, page->generation(), [message](const PageDocuments& documents) {
      nlohmann::json addressed = message;
      addressed["document"] = documents.current();
      return QString::fromStdString(wire_text(std::move(addressed)));
    });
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

// The page's renderer is gone. A new page takes the view's place on the application page, as
// after a reload (what the old document held ends with it): Qt 6.4 gives a renderer that
// replaces an ended one of the same page its scripts only now and then. Renderers that end
// too often are not replaced.
void QtApp::renderer_ended(const std::string& label, QWebEngineView* view, const QColor& background,
                           QWebEnginePage* page, const QUrl& home,
                           QWebEnginePage::RenderProcessTerminationStatus status, int code) {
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
void QtApp::watch_tray(std::function<void(App&, bool)> on_change) {
  tray_seen_ = QSystemTrayIcon::isSystemTrayAvailable();
  on_tray_change_ = std::move(on_change);
  if (!on_tray_change_) return;
  tray_watch_ = watch_tray_selection([this] { (void)tray_available(); });
  if (!tray_watch_) std::cerr << "the system tray is not watched: the display has no X selection to watch\n";
}

void QtApp::hand_link_to_opener(const std::string& label, const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
  auto window = windows_.find(label);
  if (window == windows_.end() || !window->second->view()) return;
  Caller caller{label, label, to_std(window->second->view()->page()->url().toString(QUrl::FullyEncoded))};
  bridge_.dispatch("plugin:opener|open_url", {{"url", to_std(url.toString(QUrl::FullyEncoded))}}, caller,
                   Responder([](bool, nlohmann::json) {}));
}

}  // namespace quorvane::shell::qt
